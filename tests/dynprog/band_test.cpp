// Inter-seed alignment: the ungapped sum and the banded stretch (default
// costs, half-width D = 5), including bands that reach past a record's ends.
#include <algorithm>
#include <cstdlib>
#include <random>

#include "dp_fixture.h"

namespace {

class BandTest : public DpTest {};

// 20 letters G, the anchor T, the region, 20 letters T; the anchor is at 20.
std::vector<char> Framed(const std::string &region) { return Seq(std::string(20, 'G') + "T" + region + std::string(20, 'T')); }

int Band(const std::string &r1, const std::string &r2, int X, FeatureAssemble *job) {
  const auto s1 = Framed(r1), s2 = Framed(r2);
  return alignment_SG_Border(s1.data(), 20, int(r1.size()) + 1, s2.data(), 20, int(r2.size()) + 1, X, job);
}

TEST_F(BandTest, WorkedStretches) {
  struct Case {
    const char *r1, *r2;
    int X, expected;
  } cases[] = {
      {"", "ACG", 100, 28},                        // no row: row-0 value of slot D + 3, 16 + 3 * 4
      {"", "TTT", -50, 28},                        // whatever the letters and the bound
      {"ACGT", "ACGGT", 100, 4},                   // one extra letter
      {"ACGTACGTAC", "ACGTAACGTAC", 100, -14},     //
      {"ACGTACGTAC", "ACGTACGTACGG", 100, -3},     //
      {"AAAAAAAA", "CCCCCCCCC", 20, 21},           // every pair a transversion: the band runs empty
      {"AAAAAAAA", "CCCCCCCCC", 100, 36},          //
      {"ACGGT", "ACGT", 100, 4},                   // the first region longer: rows on the second
  };
  for (const Case &c : cases) EXPECT_EQ(Band(c.r1, c.r2, c.X, job()), c.expected) << c.r1 << " / " << c.r2;
}

// The upper edge closes below the end slot: the slot still holds its row-0
// value (28, the three extra letters' gap alone, with none of the four
// pairs paid), which is no path's cost. The band has run out for it.
TEST_F(BandTest, EndSlotPastTheClosedEdgeGivesUp) {
  const auto s1 = Seq("AATTTGCTCGAGGCCGTCCC"), s2 = Seq("AATATTCTAGTGGCTGT");
  for (int X = 28; X <= 31; X++) EXPECT_EQ(alignment_SG_Border(s1.data(), 6, 8, s2.data(), 6, 5, X, job()), X + 1);
  EXPECT_EQ(alignment_SG_Border(s1.data(), 6, 8, s2.data(), 6, 5, 40, job()), 15);
}

TEST_F(BandTest, StraitSumsThePairsAfterThePositions) {
  const auto s1 = Seq("GACGTAT"), s2 = Seq("TACGTAC");
  EXPECT_EQ(alignment_SG_Strait(s1.data(), 0, s2.data(), 0, 1, job()), 0);
  EXPECT_EQ(alignment_SG_Strait(s1.data(), 0, s2.data(), 0, 0, job()), 0);
  EXPECT_EQ(alignment_SG_Strait(s1.data(), 0, s2.data(), 0, 6, job()), -15);  // ACGTA twice
  EXPECT_EQ(alignment_SG_Strait(s1.data(), 0, s2.data(), 0, 7, job()), -14);  // and T against C, +1
}

TEST_F(BandTest, ZeroHalfWidthEndsTheSegment) {
  gp_delta_stat = 0;
  EXPECT_EQ(Band("ACGT", "ACGGT", 100, job()), 101);
  EXPECT_EQ(Band("", "ACG", 40, job()), 41);
}

// Huge gap costs: every sum stays in range (UBSan) and the result lies above
// the bound, as a stretch that needs a gap cannot be afforded.
TEST_F(BandTest, HugeGapCostsStayAboveTheBound) {
  gp_cost_gap_opened = 2147483647;
  gp_cost_gap_continued = 2147483647;
  EXPECT_GT(Band("ACGT", "ACGGT", 100, job()), 100);
  EXPECT_GT(Band("", "ACG", 100, job()), 100);
  EXPECT_GT(Band("AAAAAAAA", "CCCCCCCCC", 100, job()), 100);
}

// ---- bounds: a letter outside the record costs INF and is never read ----

// Code 15 (B) as an unalignable padding letter: reading the padded sequences
// without bounds must give what the bounded call gives on the bare records.
int PaddedReference(const std::vector<char> &s1, int p1, int L1, const std::vector<char> &s2, int p2, int L2, int X,
                    FeatureAssemble *job) {
  const int pad = 40;
  std::vector<char> t1(pad, 15), t2(pad, 15);
  t1.insert(t1.end(), s1.begin(), s1.end());
  t2.insert(t2.end(), s2.begin(), s2.end());
  t1.insert(t1.end(), pad, 15);
  t2.insert(t2.end(), pad, 15);
  int saved_row[16], saved_col[16];
  for (int c = 0; c < 16; c++) {
    saved_row[c] = gp_substitution_matrix[15][c];
    saved_col[c] = gp_substitution_matrix[c][15];
    gp_substitution_matrix[15][c] = gp_substitution_matrix[c][15] = prdyn::INF;
  }
  const int r = alignment_SG_Border(t1.data(), p1 + pad, L1, t2.data(), p2 + pad, L2, X, job);
  for (int c = 0; c < 16; c++) gp_substitution_matrix[15][c] = saved_row[c], gp_substitution_matrix[c][15] = saved_col[c];
  return r;
}

TEST_F(BandTest, AnchorsNearBothEndsOfTheRecords) {
  // Record lengths exact: the sanitizer build catches any read outside.
  struct Case {
    std::string s1, s2;
    int p1, L1, p2, L2, X;
  } cases[] = {
      {"TACGT", "TACGGT", 0, 5, 0, 6, 100},                  // anchors at position 0, regions to the end
      {"TACGTACGTAC", "TACGTAACGTAC", 0, 11, 0, 12, 100},   //
      {"GGTACG", "TACGGA", 2, 4, 0, 5, 100},                 // the second region ends at its record's end
      {"TAAAAAAAA", "TCCCCCCCCC", 0, 9, 0, 10, 100},         //
      {"ACGTTT", "ACGTTTT", 0, 6, 0, 7, 100},                //
  };
  for (const Case &c : cases) {
    const auto s1 = Seq(c.s1), s2 = Seq(c.s2);
    const int got = alignment_SG_Border(s1.data(), c.p1, c.L1, s2.data(), c.p2, c.L2, c.X, job(), int(s1.size()),
                                        int(s2.size()));
    EXPECT_EQ(got, PaddedReference(s1, c.p1, c.L1, s2, c.p2, c.L2, c.X, job())) << c.s1 << " / " << c.s2;
    EXPECT_LE(got, c.X + 1);
  }
}

// A subject set of two records: the band around an anchor at the start of
// the second record must not pair the query with the first record's letters.
TEST_F(BandTest, NeverUsesANeighbouringRecord) {
  // Query TACGTACGTAC; subject record 0 ends with letters that would match
  // the query shifted left, record 1 starts at the anchor.
  const auto query = Seq("TACGTACGTAC");
  const auto set = Seq("GTACGTACGTACGT" "TACGTAACGTAC");
  const int record1 = 14, record1_size = 12;
  const int bounded = alignment_SG_Border(query.data(), 0, 11, set.data() + record1, 0, 12, 100, job(), 11,
                                          record1_size);
  const auto alone = Seq("TACGTAACGTAC");
  EXPECT_EQ(bounded, PaddedReference(query, 0, 11, alone, 0, 12, 100, job()));
  const int reference_inside = Band("ACGTACGTAC", "ACGTAACGTAC", 100, job());
  EXPECT_GE(bounded, reference_inside);  // the cut band can only cost more
}

TEST_F(BandTest, RandomAnchorsAgreeWithPaddedReference) {
  const unsigned seed = 777;
  std::mt19937 rng(seed);
  for (int trial = 0; trial < 400; trial++) {
    const int n1 = 2 + int(rng() % 20), n2 = 2 + int(rng() % 20);
    std::vector<char> s1(n1), s2(n2);
    for (auto &c : s1) c = char(rng() % 4);
    for (int i = 0; i < n2; i++) s2[i] = (i < n1 && rng() % 3) ? s1[i] : char(rng() % 4);
    const int p1 = int(rng() % n1), p2 = int(rng() % n2);
    const int L1 = 1 + int(rng() % (n1 - p1)), L2 = 1 + int(rng() % (n2 - p2));
    if (L1 == L2) continue;
    gp_delta_stat = 1 + int(rng() % 8);
    const int X = int(rng() % 120) - 10;
    const int got = alignment_SG_Border(s1.data(), p1, L1, s2.data(), p2, L2, X, job(), n1, n2);
    ASSERT_EQ(got, PaddedReference(s1, p1, L1, s2, p2, L2, X, job())) << "seed " << seed << " trial " << trial;
  }
}

// ---- plain reference: the band rules step by step in 64-bit arithmetic ----

// Rows on the shorter region; row 0 in both parities; pair states over the
// live band, then the lower and the upper edge, then the gap states: the
// centre from the previous row, the lower half outwards, the upper half
// outwards (recomputing the centre). Letters stay inside the sequences.
long long ReferenceBand(const std::vector<char> &s1, int p1, int L1, const std::vector<char> &s2, int p2, int L2,
                        int X) {
  const long long open = gp_cost_gap_opened, ext = gp_cost_gap_continued;
  const int D = gp_delta_stat, d = std::abs(L2 - L1), W0 = 2 * D + d, Ls = std::min(L1, L2);
  const bool rows_first = L1 < L2;
  std::vector<long long> R[2], G[2];
  for (int q = 0; q < 2; q++) {
    R[q].resize(W0);
    G[q].resize(W0);
    for (int k = 0; k < W0; k++) R[q][k] = G[q][k] = open + ext * std::abs(k - D);
    R[q][D] = G[q][D] = 0;
  }
  auto cell = [&](int j, int k) -> long long {
    const int r = j, b = j + k - D;  // letters after the row and band anchors
    const int a1 = rows_first ? p1 + r : p1 + b, a2 = rows_first ? p2 + b : p2 + r;
    return gp_substitution_matrix[int(s1.at(a1))][int(s2.at(a2))];
  };
  auto at = [W0](const std::vector<long long> &v, int k) { return k < 0 || k >= W0 ? (long long)prdyn::INF : v[k]; };
  int lo = 0, W = W0;
  for (int j = 1; j < Ls; j++) {
    const auto &pR = R[(j - 1) % 2], &pG = G[(j - 1) % 2];
    auto &cR = R[j % 2], &cG = G[j % 2];
    for (int k = lo; k < W; k++) cR[k] = cell(j, k) + std::min(pR[k], pG[k]);
    while (cR[lo] > X && lo + 1 < W) lo++;
    while (W - 1 > 0 && cR[W - 1] > X) W--;
    if (W - 1 < lo) return X + 1;
    cG[D] = std::min(open + std::min(at(pR, D - 1), at(pR, D + 1)), ext + std::min(at(pG, D - 1), at(pG, D + 1)));
    for (int k = D; k > lo; k--)
      cG[k - 1] = std::min(open + std::min(pR[k - 1], cR[k]), ext + std::min(pG[k - 1], cG[k]));
    for (int k = D; k < W; k++) cG[k] = std::min(open + std::min(pR[k], cR[k - 1]), ext + std::min(pG[k], cG[k - 1]));
  }
  if (Ls > 1 && (D + d < lo || D + d >= W)) return X + 1;  // the edges closed past the end slot
  return R[(Ls - 1) % 2][D + d];
}

// Random regions well inside longer sequences, so that the reference never
// needs the record bounds; half-widths, gap costs and bounds vary, so that
// the strict edge tests meet cells whose cost equals the bound.
TEST_F(BandTest, MatchesPlainReferenceOnRandomStretches) {
  const unsigned seed = 31337;
  std::mt19937 rng(seed);
  const int gaps[][2] = {{16, 4}, {8, 2}, {0, 5}, {3, 0}, {1, 1}};
  int gave_up = 0, answered = 0;  // the fixture exercises both outcomes
  for (int trial = 0; trial < 3000; trial++) {
    gp_delta_stat = 1 + int(rng() % 8);
    gp_cost_gap_opened = gaps[trial % 5][0];
    gp_cost_gap_continued = gaps[trial % 5][1];
    const int L1 = 1 + int(rng() % 20), L2 = 1 + int(rng() % 20);
    if (L1 == L2) continue;
    const int pad = 30;
    std::vector<char> s1(L1 + 2 * pad), s2(L2 + 2 * pad);
    for (auto &c : s1) c = char(rng() % 4);
    for (size_t i = 0; i < s2.size(); i++) s2[i] = i < s1.size() && rng() % 3 ? s1[i] : char(rng() % 4);
    const int X = int(rng() % 100) - 10;
    const long long expected = ReferenceBand(s1, pad, L1, s2, pad, L2, X);
    const int got = alignment_SG_Border(s1.data(), pad, L1, s2.data(), pad, L2, X, job(), int(s1.size()),
                                        int(s2.size()));
    ASSERT_EQ(got, expected) << "seed " << seed << " trial " << trial;
    (got == X + 1 ? gave_up : answered)++;
  }
  EXPECT_GT(gave_up, 200);
  EXPECT_GT(answered, 1000);
}

}  // namespace
