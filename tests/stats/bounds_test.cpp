// Seed-chaining bounds: rho (waiting time for w matching positions) and
// delta (spread of the indel random walk over rho positions).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/global_var.h"
#include "stats/proba.h"
#include "test_support.h"

namespace {

struct BoundCase {
  double p;
  int w;
  double alpha;
  double r;
  int rho;
  int delta;
};

TEST(ChainingBounds, ReferenceTable) {
  const BoundCase cases[] = {
      {0.75, 10, 0.05, 0.08, 187, 8},  // the defaults
      {0.75, 8, 0.05, 0.08, 97, 5},   {0.75, 9, 0.05, 0.08, 135, 6}, {0.75, 11, 0.05, 0.08, 256, 9},
      {0.9, 8, 0.01, 0.05, 41, 4},    {1.0, 7, 0.05, 0.0, 8, 0},
  };
  for (const BoundCase &c : cases) {
    const int rho = statistical_bound_of_waiting_time2(c.p, c.w, c.alpha);
    EXPECT_EQ(rho, c.rho) << "p " << c.p << " w " << c.w;
    EXPECT_EQ(statistical_bound_of_randomwalk2(c.r, rho, c.alpha), c.delta) << "p " << c.p << " w " << c.w;
  }
}

TEST(ChainingBounds, DefaultParametersGive187And8) {
  ResetForTest();
  const int rho = statistical_bound_of_waiting_time2(1.0 - gp_mutations, gp_seeds_bitweight[0] / 2, gp_alpha);
  EXPECT_EQ(rho, 187);
  EXPECT_EQ(statistical_bound_of_randomwalk2(gp_indels, rho, gp_alpha), 8);
}

TEST(ChainingBounds, WaitingTimeEdges) {
  // No mutation: the first run is complete after exactly w positions.
  for (int w : {0, 1, 5, 12}) EXPECT_EQ(statistical_bound_of_waiting_time2(1.0, w, 0.05), w + 1);
  // w = 0 with any mutation rate: the first term already is 1.
  EXPECT_EQ(statistical_bound_of_waiting_time2(0.3, 0, 0.5), 1);
  // w = 1, p = 0.5: P(i) = 0.5^i for i >= 1 (geometric); 1 - 0.5^4 >= 0.9 first.
  EXPECT_EQ(statistical_bound_of_waiting_time2(0.5, 1, 0.1), 5);
}

TEST(ChainingBounds, HighMutationRatesStayExactUntilTheBound) {
  // Mutation rates 50 and 60 with the default first pattern (w = 10).
  EXPECT_EQ(statistical_bound_of_waiting_time2(0.5, 10, 0.05), 6113);
  EXPECT_EQ(statistical_bound_of_waiting_time2(0.4, 10, 0.05), 47594);
  // 73 % still fits, 74 % and 99 % would exceed QARN_RHO_MAX: refused at once.
  const int rho73 = statistical_bound_of_waiting_time2(1.0 - 0.73, 10, 0.05);
  EXPECT_GT(rho73, 0);
  EXPECT_LE(rho73, QARN_RHO_MAX);
  EXPECT_EQ(statistical_bound_of_waiting_time2(1.0 - 0.74, 10, 0.05), -1);
  EXPECT_EQ(statistical_bound_of_waiting_time2(1.0 - 0.99, 10, 0.05), -1);
  EXPECT_EQ(statistical_bound_of_waiting_time2(1.0, QARN_RHO_MAX, 0.05), -1);
  EXPECT_EQ(statistical_bound_of_waiting_time2(1.0, QARN_RHO_MAX - 1, 0.05), QARN_RHO_MAX);
}

// The walk as first written: full products over all 2n + 1 coefficients,
// each sum taken from j = 0, and the final square computed too.
std::vector<double> NaiveRandomWalk(double r, int n) {
  const int L = 2 * n + 1;
  std::vector<double> u(L, 0.0), f(L, 0.0), t(L, 0.0);
  f[0] = 1.0;
  u[0] = r * 0.5;
  u[1] = 1.0 - r;
  u[2] = r * 0.5;
  for (int m = n; m > 0; m >>= 1) {
    if (m & 1) {
      for (int k = 0; k < L; k++) {
        double s = 0.0;
        for (int j = 0; j <= k; j++) s += u[k - j] * f[j];
        t[k] = s;
      }
      f.swap(t);
    }
    for (int k = 0; k < L; k++) {
      double s = 0.0;
      for (int j = 0; j <= k; j++) s += u[k - j] * u[j];
      t[k] = s;
    }
    u.swap(t);
  }
  return f;
}

TEST(RandomWalk, SupportRestrictedProductsMatchTheFullSumsBitForBit) {
  const double rates[] = {0.0, 0.01, 0.08, 0.5, 1.0};
  const int steps[] = {1, 2, 3, 7, 8, 64, 187, 300};
  for (double r : rates) {
    for (int n : steps) {
      std::vector<double> expected = NaiveRandomWalk(r, n);
      double *D = randomwalk_probability_of_pos3(r, n);
      EXPECT_EQ(memcmp(D, expected.data(), sizeof(double) * expected.size()), 0) << "r " << r << " n " << n;
      free(D);
    }
  }
  // Long walk with a small rate: the far tails underflow to exact zeros.
  std::vector<double> expected = NaiveRandomWalk(0.01, 1500);
  double *D = randomwalk_probability_of_pos3(0.01, 1500);
  EXPECT_EQ(expected[0], 0.0);
  EXPECT_EQ(memcmp(D, expected.data(), sizeof(double) * expected.size()), 0);
  free(D);
}

TEST(RandomWalk, SmallDistributionsByHand) {
  double *D = randomwalk_probability_of_pos3(0.5, 2);  // step (0.25, 0.5, 0.25), squared
  const double two_steps[] = {0.0625, 0.25, 0.375, 0.25, 0.0625};
  for (int k = 0; k < 5; k++) EXPECT_EQ(D[k], two_steps[k]) << k;
  free(D);
  D = randomwalk_probability_of_pos3(0.0, 5);  // never moves
  for (int k = 0; k < 11; k++) EXPECT_EQ(D[k], k == 5 ? 1.0 : 0.0) << k;
  free(D);
}

TEST(RandomWalk, DeltaEdges) {
  EXPECT_EQ(statistical_bound_of_randomwalk2(0.0, 187, 0.05), 0);  // no indel
  // Indel rate 1: one step is -1 or +1, never 0 (D = 0.5, 0, 0.5).
  EXPECT_EQ(statistical_bound_of_randomwalk2(1.0, 1, 0.05), 1);
  // Two steps: D = 0.25, 0, 0.5, 0, 0.25; half the mass at 0.
  EXPECT_EQ(statistical_bound_of_randomwalk2(1.0, 2, 0.05), 2);
  EXPECT_EQ(statistical_bound_of_randomwalk2(1.0, 2, 0.5), 0);
  // w = 0 gives rho 1: a walk of one step; P(0) = 0.92 < 0.95, then 1.
  EXPECT_EQ(statistical_bound_of_randomwalk2(0.08, 1, 0.05), 1);
}

}  // namespace
