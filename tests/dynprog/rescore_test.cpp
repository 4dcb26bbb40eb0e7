// Exact global alignment of stretches: costs and counts of the worked cases
// (both stretches start at position 3), a brute-force check of optimality,
// and the walk over an MA for rescoring and statistics.
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <random>

#include "assembly/tuple.h"
#include "dp_fixture.h"

namespace {

class RescoreTest : public DpTest {};

struct Counts {
  int transindels[3] = {0, 0, 0}, stat1[3] = {0, 0, 0}, stat2[3] = {0, 0, 0};
};

std::vector<char> At3(const std::string &stretch) { return Seq("TTT" + stretch + "GGG"); }

TEST_F(RescoreTest, WorkedStretches) {
  struct Case {
    const char *a, *b;
    int cost;
    int transindels[3], stat1[3], stat2[3];
  } cases[] = {
      {"ACGTACGTAC", "GCGTACCTAC", -19, {1, 1, 0}, {2, 0, 0}, {2, 0, 0}},  // 8 matches, a transition, a transversion
      {"ACGTACGT", "ACGTTACGT", -8, {0, 0, 1}, {0, 0, 0}, {0, 0, 0}},      // 8 matches and one gap letter
      {"AC", "ACGTACGTA", 34, {0, 0, 7}, {0, 0, 0}, {0, 0, 0}},            // 2 matches, a gap of 7: 16 + 6 * 4
      {"", "TTT", 24, {0, 0, 3}, {0, 0, 0}, {0, 0, 0}},                    //
      {"ACGT", "", 28, {0, 0, 4}, {0, 0, 0}, {0, 0, 0}},                   //
      {"ACGTTGCAAC", "ACGTTGCAAC", -30, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},  // identical: nothing counted
      {"", "", 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},                        // both empty
  };
  for (const Case &c : cases) {
    const auto s1 = At3(c.a), s2 = At3(c.b);
    const int L1 = int(strlen(c.a)), L2 = int(strlen(c.b));
    int score = 100;
    EXPECT_EQ(alignment_SG_score(s1.data(), 3, L1, s2.data(), 3, L2, &score), 1);
    EXPECT_EQ(score, 100 - c.cost) << c.a << " / " << c.b;
    Counts n;
    EXPECT_EQ(alignment_SG_stats(s1.data(), 3, L1, s2.data(), 3, L2, n.transindels, n.stat1, n.stat2), c.cost);
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(n.transindels[k], c.transindels[k]) << c.a << " / " << c.b << " transindels " << k;
      EXPECT_EQ(n.stat1[k], c.stat1[k]) << c.a << " / " << c.b << " stat1 " << k;
      EXPECT_EQ(n.stat2[k], c.stat2[k]) << c.a << " / " << c.b << " stat2 " << k;
    }
  }
}

// The largest fall of the running score along the best path.
TEST_F(RescoreTest, DropAlongTheBestPath) {
  struct Case {
    const char *a, *b;
    int drop;
  } cases[] = {
      {"ACGTACGT", "ACGTACGT", 0},      // it only rises
      {"ACGTACGTAC", "GCGTACCTAC", 4},  // a transition first (-1), the transversion after 5 matches (-4)
      {"AC", "ACGTACGTA", 40},          // the gap of 7: 16 + 6 * 4
      {"", "", 0},
  };
  for (const Case &c : cases) {
    const auto s1 = At3(c.a), s2 = At3(c.b);
    EXPECT_EQ(alignment_SG_drop(s1.data(), 3, int(strlen(c.a)), s2.data(), 3, int(strlen(c.b))), c.drop)
        << c.a << " / " << c.b;
  }
}

TEST_F(RescoreTest, CountersAccumulateAndCodesDecide) {
  // U against T: a mismatch on the codes although the matrix scores it as a
  // match; U (6) and T (1) differ in more than the bit of value 2.
  const auto s1 = Seq("AUG"), s2 = Seq("ATG");
  Counts n;
  n.transindels[1] = 5;
  EXPECT_EQ(alignment_SG_stats(s1.data(), 0, 3, s2.data(), 0, 3, n.transindels, n.stat1, n.stat2), -9);
  EXPECT_EQ(n.transindels[1], 6);
  EXPECT_EQ(n.stat1[1], 1);
  EXPECT_EQ(n.stat2[1], 1);
}

// A negative length (tuples overlapping after grouping) counts as 0.
TEST_F(RescoreTest, NegativeLengthCountsAsEmpty) {
  const auto s1 = At3("ACGT"), s2 = At3("ACGT");
  int score = 0;
  alignment_SG_score(s1.data(), 3, -4, s2.data(), 3, 3, &score);
  EXPECT_EQ(score, -24);  // three gap letters
  Counts n;
  EXPECT_EQ(alignment_SG_stats(s1.data(), 3, 2, s2.data(), 3, -1, n.transindels, n.stat1, n.stat2), 20);
  EXPECT_EQ(n.transindels[2], 2);
}

// With a gap opening cheaper than an extension (-G 0,5) the unopened gap
// state of the empty prefix must not make a pair cheaper than its cost.
TEST_F(RescoreTest, EmptyPrefixIsNeverCheaperThanNothing) {
  gp_cost_gap_opened = 0;
  gp_cost_gap_continued = 5;
  const auto s1 = At3("A"), s2 = At3("A");
  int score = 0;
  alignment_SG_score(s1.data(), 3, 1, s2.data(), 3, 1, &score);
  EXPECT_EQ(score, 3);
  score = 0;
  alignment_SG_score(s1.data(), 3, 0, s2.data(), 3, 0, &score);
  EXPECT_EQ(score, 0);
  score = 0;
  alignment_SG_score(s1.data(), 3, 0, s2.data(), 3, 2, &score);
  EXPECT_EQ(score, -5);  // 0 + 1 * 5
}

// ---- brute force over every path: cost = pairs + gap runs (open + (n-1) ext)
int BruteForce(const std::vector<char> &a, const std::vector<char> &b) {
  const int open = gp_cost_gap_opened, ext = gp_cost_gap_continued;
  int best = INT_MAX;
  std::function<void(int, int, int, int)> go = [&](int i, int j, int cost, int run) {
    if (i == int(a.size()) && j == int(b.size())) {
      best = std::min(best, cost);
      return;
    }
    if (i < int(a.size()) && j < int(b.size()))
      go(i + 1, j + 1, cost + gp_substitution_matrix[int(a[i])][int(b[j])], 0);
    const int gap = run ? ext : open;
    if (i < int(a.size())) go(i + 1, j, cost + gap, run + 1);
    if (j < int(b.size())) go(i, j + 1, cost + gap, run + 1);
  };
  go(0, 0, 0, 0);
  return best;
}

TEST_F(RescoreTest, OptimalAgainstBruteForce) {
  const unsigned seed = 4242;
  std::mt19937 rng(seed);
  const int gaps[][2] = {{16, 4}, {8, 2}, {4, 4}, {0, 5}, {3, 0}};
  for (int trial = 0; trial < 300; trial++) {
    gp_cost_gap_opened = gaps[trial % 5][0];
    gp_cost_gap_continued = gaps[trial % 5][1];
    std::vector<char> a(rng() % 6), b(rng() % 6);
    for (auto &c : a) c = char(rng() % 5);
    for (auto &c : b) c = char(rng() % 5);
    const int expected = BruteForce(a, b);
    int score = 0;
    alignment_SG_score(a.data(), 0, int(a.size()), b.data(), 0, int(b.size()), &score);
    ASSERT_EQ(-score, expected) << "seed " << seed << " trial " << trial;
    Counts n;
    ASSERT_EQ(alignment_SG_stats(a.data(), 0, int(a.size()), b.data(), 0, int(b.size()), n.transindels, n.stat1,
                                 n.stat2),
              expected)
        << "seed " << seed << " trial " << trial;
  }
}

// ---- walking an MA ----

// The MA of the rendering example: query 5..49, subject 5..50, one tuple
// over query 13..32 and subject 14..33 (seed 0 of span 17, size 3).
const char *kQuery = "GGGGGACGTTGCAACGTAGCTAGCTAGGATCCATGCATGCAAGTCCATGGGGGGGGG";
const char *kSubject = "TTTTTACGTTGCAAACGTAGCTAGCTAGGATCCATGCATGCGAGTCCATTTTTTTTT";

Tuple *MakeTuple(int qs, int ss, int len, int seed = 0) {
  Tuple *t = new Tuple();
  t->size = len - gp_seeds_span[seed];
  t->occurrence = ss + t->size;
  t->distance = ss - qs;
  t->seed = seed;
  return t;
}

MA MakeMA(int qs, int ss, int qe, int se, Tuple *tuples) {
  MA m{};
  m.tuples = tuples;
  m.query_start = qs, m.subject_start = ss, m.query_end = qe, m.subject_end = se;
  m.blastscore = -777;
  return m;
}

void FreeTuples(Tuple *t) {
  while (t) {
    Tuple *n = t->next;
    delete t;
    t = n;
  }
}

TEST_F(RescoreTest, ExampleMA) {
  ASSERT_EQ(gp_seeds_span[0], 17);
  const auto q = Seq(kQuery), s = Seq(kSubject);
  MA m = MakeMA(5, 5, 49, 50, MakeTuple(13, 14, 20));
  alignment_SG_score_on_MA(q.data(), s.data(), &m, 0);
  // leading 8 matches and one gap letter (-8), the tuple (-60), trailing 14
  // matches, a transition and a transversion (-37)
  EXPECT_EQ(m.blastscore, 105);
  Counts n;
  alignment_SG_stats_on_MA(q.data(), s.data(), &m, n.transindels, n.stat1, n.stat2, 0);
  EXPECT_EQ(n.transindels[0], 1);
  EXPECT_EQ(n.transindels[1], 1);
  EXPECT_EQ(n.transindels[2], 1);
  // mismatches at query 40 and 48, subject 41 and 49
  EXPECT_EQ(std::vector<int>(n.stat1, n.stat1 + 3), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(std::vector<int>(n.stat2, n.stat2 + 3), (std::vector<int>{0, 1, 1}));
  FreeTuples(m.tuples);
}

TEST_F(RescoreTest, OneTupleWithoutExtensionScoresItsPairs) {
  const auto q = Seq("ACGTACGTACGTACGTACGTAC"), s = Seq("ACGTACGTACGAACGTACGTAC");
  MA m = MakeMA(2, 2, 21, 21, MakeTuple(2, 2, 19));
  alignment_SG_score_on_MA(q.data(), s.data(), &m, 0);
  EXPECT_EQ(m.blastscore, 18 * 3 - 4);  // 18 matches and T against A
  FreeTuples(m.tuples);
}

// End stretches with letters on one side only are skipped, at the start and
// at the end alike: the MA scores its tuple alone and counts nothing else.
TEST_F(RescoreTest, OneSidedEndStretchesAreSkipped) {
  const auto q = Seq("CCCCACGTACGTACGTACGTACGTCCCC"), s = Seq("ACGTACGTACGTACGTACGT");
  struct Case {
    int qs, ss, qe, se;
  } cases[] = {{0, 0, 24, 20}, {4, 0, 28, 20}, {0, 0, 28, 20}};
  for (const Case &c : cases) {
    MA m = MakeMA(c.qs, c.ss, c.qe, c.se, MakeTuple(4, 0, 20));
    alignment_SG_score_on_MA(q.data(), s.data(), &m, 0);
    EXPECT_EQ(m.blastscore, 60) << c.qs << " " << c.qe;  // 20 matches
    Counts n;
    alignment_SG_stats_on_MA(q.data(), s.data(), &m, n.transindels, n.stat1, n.stat2, 0);
    EXPECT_EQ(n.transindels[2], 0) << c.qs << " " << c.qe;
    FreeTuples(m.tuples);
  }
}

// Two tuples with every kind of stretch: the leading one only on one side
// (skipped), a one-sided stretch between the tuples (a gap of 2 letters),
// and a trailing one. The diagonal offset O is added to query starts.
TEST_F(RescoreTest, StretchesBetweenAndAroundTuples) {
  const std::string a = "ACGTTGCAACGTAGCTAGCTAGG";   // 23 letters
  const std::string b = "TTGACCATGCATGCAAGTCCATT";   // 23 letters
  const auto q = Seq("G" + a + b + "CCC");
  const auto s = Seq("GG" + a + "AA" + b + "CCA");
  Tuple *t1 = MakeTuple(1, 2, 23);
  Tuple *t2 = MakeTuple(24, 27, 23);
  t1->next = t2;
  // O = 5: stored distances are 5 larger than the geometric diagonal.
  t1->distance += 5;
  t2->distance += 5;
  MA m = MakeMA(1, 0, 50, 52, t1);
  alignment_SG_score_on_MA(q.data(), s.data(), &m, 5);
  // 46 matches (-138), the two-letter gap (16 + 4), and the trailing
  // stretch, query "CCC" against subject "CC": two matches and one gap
  // letter (-6 + 16)
  EXPECT_EQ(m.blastscore, 138 - 20 - 10);
  Counts n;
  alignment_SG_stats_on_MA(q.data(), s.data(), &m, n.transindels, n.stat1, n.stat2, 5);
  EXPECT_EQ(n.transindels[2], 3);
  EXPECT_EQ(n.transindels[0] + n.transindels[1], 0);
  FreeTuples(m.tuples);
}

TEST_F(RescoreTest, AlignmentScoreWalksTheListWithRecordStarts) {
  const auto q = Seq(kQuery);
  const std::string set = std::string("ACGTACGTAC") + kSubject;  // record 1 starts at 10
  const auto text = Seq(set);
  const int chunkstart[2] = {0, 10};
  MA m1 = MakeMA(5, 5, 49, 50, MakeTuple(13, 14, 20));
  m1.chunk = 1;
  MA m2 = MakeMA(13, 14, 33, 34, MakeTuple(13, 14, 20));
  m2.chunk = 1;
  m1.next = &m2;
  EXPECT_EQ(alignment_score(q.data(), text.data(), chunkstart, &m1, 0), 1);
  EXPECT_EQ(m1.blastscore, 105);
  EXPECT_EQ(m2.blastscore, 60);
  FreeTuples(m1.tuples);
  FreeTuples(m2.tuples);
}

}  // namespace
