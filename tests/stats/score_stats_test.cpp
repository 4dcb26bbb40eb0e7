// Score statistics: composition probabilities, lambda, K, minimal score,
// E-value, bit score and the codon-position bias, with their refusals.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/global_var.h"
#include "stats/proba.h"
#include "test_support.h"

namespace {

// "%.9g" keeps nine significant digits and drops trailing zeros, so the last bits of a double may
// vary without failing a test, and 0.260033400 reads "0.2600334".
std::string Digits9(double x) {
  char text[64];
  snprintf(text, sizeof text, "%.9g", x);
  return text;
}

// Query counts fill gp_nb_letter[0..3] and subject counts [4..7]. Both halves list the letters in
// the same order, so equal offsets stand for an identical pair.
void SetCounts(unsigned qa, unsigned qt, unsigned qg, unsigned qc, unsigned ta, unsigned tt, unsigned tg,
               unsigned tc) {
  const unsigned counts[8] = {qa, qt, qg, qc, ta, tt, tg, tc};
  for (int i = 0; i < 8; i++) gp_nb_letter[i] = counts[i];
}

// Takes the global counts and scores as they are at construction, so a test must set them first.
// Both arrays belong to this object and are released with free().
struct Statistics {
  double *p = nullptr;
  int *s = nullptr;
  int count = 0;
  Statistics() { computeProbability(&p, &s, &count); }
  ~Statistics() {
    free(p);
    free(s);
  }
  double Lambda() const { return computeLambda(p, s, count); }
  double K(double lambda) const { return computeK(p, s, count, lambda); }
};

class ScoreStatistics : public testing::Test {
 protected:
  // Runs before each test of the fixture, so counts and scores changed by one test do not reach
  // the next.
  void SetUp() override {
    ResetForTest();  // scores 3, -1, -4, -1
    SetCounts(100, 100, 100, 100, 100, 100, 100, 100);
  }
};

TEST_F(ScoreStatistics, EqualComposition) {
  Statistics st;
  // The checks below index four entries, so a wrong count has to stop the test here.
  ASSERT_EQ(st.count, 4);
  EXPECT_EQ(st.s[0], 3);
  EXPECT_EQ(st.s[1], -1);
  EXPECT_EQ(st.s[2], -4);
  EXPECT_EQ(st.s[3], -1);
  // Of 16 equally likely letter pairs 4 are identical, giving 4/16. These fractions are exact in
  // binary, hence the exact comparison.
  EXPECT_EQ(st.p[0], 0.25);
  EXPECT_EQ(st.p[1], 0.25);
  EXPECT_EQ(st.p[2], 0.5);
  EXPECT_EQ(st.p[3], 0.0);
  const double lambda = st.Lambda();
  const double K = st.K(lambda);
  // Lambda is the positive root of sum p[i] * exp(lambda * s[i]) = 1; here 0.694 + 0.178 + 0.128.
  EXPECT_EQ(Digits9(lambda), "0.340308172");
  EXPECT_EQ(Digits9(K), "0.238149056");
}

TEST_F(ScoreStatistics, SkewedComposition) {
  SetCounts(1000, 2000, 3000, 4000, 1500, 2500, 3500, 500);
  Statistics st;
  // Identical pairs: 0.1 * 0.1875 + 0.2 * 0.3125 + 0.3 * 0.4375 + 0.4 * 0.0625 = 0.2375, which
  // binary cannot hold exactly.
  EXPECT_DOUBLE_EQ(st.p[0], 0.2375);
  EXPECT_DOUBLE_EQ(st.p[1], 0.2375);
  EXPECT_DOUBLE_EQ(st.p[2], 0.525);
  const double lambda = st.Lambda();
  EXPECT_EQ(Digits9(lambda), "0.367201917");
  EXPECT_EQ(Digits9(st.K(lambda)), "0.2600334");
}

TEST_F(ScoreStatistics, OtherScores) {
  gp_cost_match = 1;  // -C 1,-3,-2,-1
  gp_cost_mismatch = -3;
  gp_cost_transition = -2;
  gp_cost_other = -1;
  Statistics st;
  const double lambda = st.Lambda();
  // The root shows which score goes with which probability: -3 with 0.25 and -2 with 0.5 give
  // 0.962 + 0.004 + 0.034 = 1.
  EXPECT_EQ(Digits9(lambda), "1.34737735");
  EXPECT_EQ(Digits9(st.K(lambda)), "0.652089524");
}

TEST_F(ScoreStatistics, ReportValues) {
  Statistics st;  // equal composition: the full-precision lambda and K
  const double lambda = st.Lambda(), K = st.K(lambda);
  // Solving K * m * n * exp(-lambda * S) = 10 for S gives about 68.2.
  EXPECT_EQ(MinScore(K, lambda, 100000, 5000000, 10.0), 68);
  // (lambda * 50 - ln K) / ln 2 = (17.015 + 1.435) / 0.693.
  EXPECT_EQ(Digits9(BitScore(K, lambda, 50)), "26.6181089");
  EXPECT_EQ(Digits9(Evalue(K, lambda, 100000, 5000000, 50)), "4854.23508");
}

TEST_F(ScoreStatistics, MinScoreSaturates) {
  const double lambda = 0.340308172, K = 0.238149056;
  EXPECT_EQ(MinScore(K, lambda, 0, 5000000, 10.0), INT_MIN);            // log 0 = -inf
  EXPECT_EQ(MinScore(K, 1e-12, 100000, 5000000, 10.0), INT_MAX);        // far beyond the int range
  EXPECT_EQ(MinScore(K, lambda, 100000, 5000000, NAN), INT_MAX);        // undefined: admits nothing
  EXPECT_EQ(MinScore(NAN, lambda, 100000, 5000000, 10.0), INT_MAX);
}

TEST_F(ScoreStatistics, UndefinedComposition) {
  EXPECT_FALSE(CompositionIsUndefined());
  SetCounts(0, 0, 0, 0, 5, 5, 5, 5);
  EXPECT_TRUE(CompositionIsUndefined());
  SetCounts(5, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(CompositionIsUndefined());
  Statistics st;  // no division by zero: every probability is 0, none NaN
  for (int i = 0; i < 4; i++) EXPECT_EQ(st.p[i], 0.0) << i;
  testing::internal::CaptureStderr();
  Warn_UndefinedComposition();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "* Warning : \"computeProbability(): the query or the subject sequences hold no A, C, G or T, "
            "nothing to align\" \n");
}

TEST(MutationBias, Values) {
  const int none[3] = {0, 0, 0}, one_each[3] = {1, 1, 1}, three_first[3] = {3, 0, 0};
  EXPECT_EQ(P_mutation_bias(none), 1.0);
  // Multinomial probability of the counts when the three positions are equally likely: 3! / (1! 1!
  // 1!) / 3^3.
  EXPECT_DOUBLE_EQ(P_mutation_bias(one_each), 6.0 / 27.0);
  EXPECT_DOUBLE_EQ(P_mutation_bias(three_first), 1.0 / 27.0);
  // 215! / 3^215 still fits a double, the 216th factor overflows it.
  const int last_finite[3] = {215, 0, 0}, first_infinite[3] = {216, 0, 0}, spread[3] = {72, 72, 72};
  EXPECT_TRUE(std::isfinite(P_mutation_bias(last_finite)));
  // All 215 in one position leaves 3^-215, so the logarithms are compared.
  EXPECT_NEAR(std::log(P_mutation_bias(last_finite)), -215 * std::log(3.0), 1e-9 * 215);
  EXPECT_EQ(P_mutation_bias(first_infinite), INFINITY);
  // The total alone decides the overflow: 216 spread evenly gives infinity just as 216 in one
  // position does.
  EXPECT_EQ(P_mutation_bias(spread), INFINITY);
}

// ---- refusals: each ends the process with status 1 ----

const char kLambdaRefusal[] = "Lambda value cannot be computed \\(Please fix it with the -L option\\)\n";

TEST_F(ScoreStatistics, PositiveExpectedScoreIsRefused) {
  gp_cost_match = 10;  // 2.5 - 0.25 - 2 > 0
  Statistics st;
  // The sum f(lambda) is 1 at lambda 0 and its slope there is the expected score; when that is
  // positive, f stays above 1 and no positive root exists.
  EXPECT_EXIT(st.Lambda(), testing::ExitedWithCode(1), kLambdaRefusal);
}

TEST_F(ScoreStatistics, NoReachablePositiveScoreIsRefused) {
  {
    gp_cost_match = 0;  // -C 0: f < 1 for every lambda > 0
    Statistics st;
    EXPECT_EXIT(st.Lambda(), testing::ExitedWithCode(1), kLambdaRefusal);
  }
  {
    // With every score 0, f is 1 for every lambda, so no single root stands out.
    gp_cost_match = gp_cost_mismatch = gp_cost_transition = gp_cost_other = 0;  // -C 0,0,0,0
    Statistics st;
    EXPECT_EXIT(st.Lambda(), testing::ExitedWithCode(1), kLambdaRefusal);
  }
  {
    // Restores the scores the blocks above set to 0, so that only the composition causes this
    // refusal.
    ResetForTest();
    SetCounts(10, 0, 0, 0, 0, 10, 0, 0);  // only A against only T: no identical pair
    Statistics st;
    EXPECT_EQ(st.p[0], 0.0);
    EXPECT_EXIT(st.Lambda(), testing::ExitedWithCode(1), kLambdaRefusal);
  }
  {
    SetCounts(0, 0, 0, 0, 0, 0, 0, 0);  // undefined composition
    Statistics st;
    EXPECT_EXIT(st.Lambda(), testing::ExitedWithCode(1), kLambdaRefusal);
  }
}

TEST_F(ScoreStatistics, ScoresTooFarApartForK) {
  const double p[4] = {0.25, 0.25, 0.5, 0.0};
  // Passed straight to computeK(), because a match score this high makes the expected score
  // positive and computeLambda() would refuse first.
  const int far[4] = {300000, -1, -4, -1};  // 20 x 300004 + 21 cells
  EXPECT_EXIT(computeK(p, far, 4, 0.3), testing::ExitedWithCode(1),
              "Qarn:compute K is impossible because the numbers in -C option est too big\n");
  const int near_limit[4] = {209714, -1, -4, -1};  // 20 x 209718 + 21 = 4194381: still too many
  EXPECT_EXIT(computeK(p, near_limit, 4, 0.3), testing::ExitedWithCode(1), "compute K is impossible");
}

TEST_F(ScoreStatistics, NegativeLambdaMakesTheExponentialTooBig) {
  Statistics st;
  // A negative lambda makes exp(lambda * s) grow for negative scores: e^4 for the score -4.
  EXPECT_EXIT(st.K(-1.0), testing::ExitedWithCode(1), "Qarn: compute K exp too big\n");
}

}  // namespace
