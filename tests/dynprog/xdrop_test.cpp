// X-drop extension: the worked cases (default costs, X = 25), the tie and
// drop rules, and a comparison with a plain full-table reference.
#include <algorithm>
#include <random>

#include "dp_fixture.h"
#include "dynprog/prdyn_internal.h"

namespace {

const std::string kSame16 = "ACGTTGCAACGTTGCA";

struct Extension {
  int cost, e1, e2;
};

Extension Left(const std::vector<char> &s1, int p1, int m1, const std::vector<char> &s2, int p2, int m2, int X,
               FeatureAssemble *job) {
  Extension r{99, -1, -1};
  left_alignment_SG(s1.data(), p1, m1, s2.data(), p2, m2, X, &r.cost, &r.e1, &r.e2, job);
  return r;
}

Extension Right(const std::vector<char> &s1, int p1, int m1, const std::vector<char> &s2, int p2, int m2, int X,
                FeatureAssemble *job) {
  Extension r{99, -1, -1};
  right_alignment_SG(s1.data(), p1, m1, s2.data(), p2, m2, X, &r.cost, &r.e1, &r.e2, job);
  return r;
}

class XdropTest : public DpTest {};

// 16 identical letters before the anchors, transversions (A/C) before them.
TEST_F(XdropTest, LeftOverSixteenIdenticalLetters) {
  const auto s1 = Seq(std::string(30, 'A') + kSame16 + "GGGG");
  const auto s2 = Seq(std::string(30, 'C') + kSame16 + "GGGG");
  const Extension r = Left(s1, 46, 46, s2, 46, 46, 25, job());
  EXPECT_EQ(r.cost, -48);  // 16 pairs at -3
  EXPECT_EQ(r.e1, 30);
  EXPECT_EQ(r.e2, 30);
  // Bounds 10: antidiagonals up to 10 only, 5 pairs.
  const Extension short_r = Left(s1, 46, 10, s2, 46, 10, 25, job());
  EXPECT_EQ(short_r.cost, -15);
  EXPECT_EQ(short_r.e1, 41);
  EXPECT_EQ(short_r.e2, 41);
}

TEST_F(XdropTest, LeftWithOneExtraLetterOnTheSecondSequence) {
  const auto s1 = Seq(std::string(30, 'A') + "ACGTTGCA" + "ACGTTGCA" + "GGGG");
  const auto s2 = Seq(std::string(30, 'C') + "ACGTTGCA" + "G" + "ACGTTGCA" + "GGGG");
  const Extension r = Left(s1, 46, 46, s2, 47, 47, 25, job());
  EXPECT_EQ(r.cost, -32);  // 16 pairs at -3, one gap position at 16
  EXPECT_EQ(r.e1, 46 - 16);
  EXPECT_EQ(r.e2, 47 - 17);
}

TEST_F(XdropTest, RightOverSixteenIdenticalLetters) {
  const auto s1 = Seq("GGGG" + kSame16 + std::string(40, 'A'));
  const auto s2 = Seq("TTTT" + kSame16 + std::string(40, 'C'));
  const Extension r = Right(s1, 4, 46, s2, 4, 46, 25, job());
  EXPECT_EQ(r.cost, -48);
  EXPECT_EQ(r.e1, 20);
  EXPECT_EQ(r.e2, 20);
}

TEST_F(XdropTest, NothingComputedLeavesTheAnchor) {
  const auto s1 = Seq("GGGG" + kSame16 + std::string(40, 'A'));
  const auto s2 = Seq("TTTT" + kSame16 + std::string(40, 'C'));
  struct Case {
    int m1, m2, X;
  } cases[] = {{46, 46, 0}, {46, 46, -5}, {0, 46, 25}, {46, 0, 25}, {-3, 46, 25}};
  for (const Case &c : cases) {
    const Extension r = Right(s1, 4, c.m1, s2, 4, c.m2, c.X, job());
    EXPECT_EQ(r.cost, 0) << c.m1 << " " << c.m2 << " " << c.X;
    EXPECT_EQ(r.e1, 4);
    EXPECT_EQ(r.e2, 4);
    const Extension l = Left(s1, 20, c.m1, s2, 20, c.m2, c.X, job());
    EXPECT_EQ(l.cost, 0);
    EXPECT_EQ(l.e1, 20);
    EXPECT_EQ(l.e2, 20);
  }
}

// The drop test uses absolute costs from the anchor: 4 matches (-12), 8
// transversions (up to +20, below X = 25), then 16 matches: -28 is found,
// although the costs rose far more than X above the best of -12.
TEST_F(XdropTest, DropIsMeasuredFromTheAnchorNotFromTheBest) {
  const auto s1 = Seq("ACGT" + std::string(8, 'A') + kSame16 + std::string(40, 'A'));
  const auto s2 = Seq("ACGT" + std::string(8, 'C') + kSame16 + std::string(40, 'C'));
  const Extension r = Right(s1, 0, 60, s2, 0, 60, 25, job());
  EXPECT_EQ(r.cost, -28);
  EXPECT_EQ(r.e1, 28);
  EXPECT_EQ(r.e2, 28);
  // With 10 transversions the pair of antidiagonals 27-28 lies at or above
  // 25 (+28 on the diagonal), so the extension stops before the 16 matches.
  const auto t1 = Seq("ACGT" + std::string(10, 'A') + kSame16 + std::string(40, 'A'));
  const auto t2 = Seq("ACGT" + std::string(10, 'C') + kSame16 + std::string(40, 'C'));
  const Extension stop = Right(t1, 0, 70, t2, 0, 70, 25, job());
  EXPECT_EQ(stop.cost, -12);
  EXPECT_EQ(stop.e1, 4);
  EXPECT_EQ(stop.e2, 4);
}

// Free gaps; antidiagonal 4 holds two cells of cost -3: (1, 3) pairs the
// first letter of s1 with the third of s2, (3, 1) the other way round. The
// cell with fewer letters of the first sequence wins.
TEST_F(XdropTest, TieOnAnAntidiagonalTakesTheSmallestX) {
  gp_cost_gap_opened = 0;
  gp_cost_gap_continued = 0;
  // Letters away from the anchor: s1 A, G, C; s2 C, T, A.
  const Extension l = Left(Seq("CGATTTT"), 3, 4, Seq("ATCTTTT"), 3, 4, 25, job());
  EXPECT_EQ(l.cost, -3);
  EXPECT_EQ(l.e1, 2);
  EXPECT_EQ(l.e2, 0);
  const Extension r = Right(Seq("TTTTAGC"), 4, 4, Seq("TTTTCTA"), 4, 4, 25, job());
  EXPECT_EQ(r.cost, -3);
  EXPECT_EQ(r.e1, 5);
  EXPECT_EQ(r.e2, 7);
}

// Huge gap costs must not overflow any sum (checked by UBSan); the result is
// the ungapped extension.
TEST_F(XdropTest, HugeGapCostsStaySound) {
  gp_cost_gap_opened = 2147483647;
  gp_cost_gap_continued = 2147483647;
  const auto s1 = Seq("GGGG" + kSame16 + std::string(40, 'A'));
  const auto s2 = Seq("TTTT" + kSame16 + std::string(40, 'C'));
  const Extension r = Right(s1, 4, 46, s2, 4, 46, 100, job());
  EXPECT_EQ(r.cost, -48);
  EXPECT_EQ(r.e1, 20);
}

// ---- plain reference: full tables over x + y <= n, then the same scan ----
Extension ReferenceRight(const std::vector<char> &s1, int p1, const std::vector<char> &s2, int p2, int n, int X) {
  const int open = gp_cost_gap_opened, ext = gp_cost_gap_continued;
  std::vector<std::vector<long long>> M(n + 1, std::vector<long long>(n + 1, prdyn::INF)), G = M;
  M[0][0] = 0;
  auto get = [](const std::vector<std::vector<long long>> &t, int x, int y) {
    return x < 0 || y < 0 ? (long long)prdyn::INF : t[x][y];
  };
  Extension out{0, p1, p2};
  long long best = 0, previous = prdyn::INF, drop = 0;
  for (int k = 1; k <= n; k++) {
    long long low = prdyn::INF;
    int low_x = -1;
    for (int x = 0; x <= k; x++) {
      const int y = k - x;
      G[x][y] = std::min(open + std::min(get(M, x, y - 1), get(M, x - 1, y)),
                         ext + std::min(get(G, x, y - 1), get(G, x - 1, y)));
      if (x >= 1 && y >= 1)
        M[x][y] = gp_substitution_matrix[int(s1[p1 + x - 1])][int(s2[p2 + y - 1])] +
                  std::min(M[x - 1][y - 1], G[x - 1][y - 1]);
      if (M[x][y] < low) low = M[x][y], low_x = x;
    }
    if (k % 2 == 0) drop = std::min(previous, low);
    if (drop >= X) break;
    if (low < best) best = low, out = {int(low), p1 + low_x, p2 + k - low_x};
    previous = low;
  }
  return out;
}

TEST_F(XdropTest, MatchesPlainReferenceOnRandomSequences) {
  const unsigned seed = 20240611;
  std::mt19937 rng(seed);
  for (int trial = 0; trial < 300; trial++) {
    const int len = 20 + int(rng() % 60);
    std::vector<char> s1(len), s2(len);
    const int similarity = int(rng() % 100);
    for (int i = 0; i < len; i++) {
      s1[i] = char(rng() % 4);
      s2[i] = int(rng() % 100) < similarity ? s1[i] : char(rng() % 4);
    }
    if (rng() % 2) s2.insert(s2.begin() + rng() % len, char(rng() % 4));
    const int n = 1 + int(rng() % (len - 1));
    const int X = int(rng() % 40);
    const Extension ref = ReferenceRight(s1, 0, s2, 0, n, X);
    const Extension got = Right(s1, 0, n, s2, 0, n, X, job());
    ASSERT_EQ(got.cost, ref.cost) << "seed " << seed << " trial " << trial;
    ASSERT_EQ(got.e1, ref.e1) << "seed " << seed << " trial " << trial;
    ASSERT_EQ(got.e2, ref.e2) << "seed " << seed << " trial " << trial;
    // The left extension over the reversed sequences is the mirror image.
    std::vector<char> r1(s1.rbegin(), s1.rend()), r2(s2.rbegin(), s2.rend());
    const int q1 = int(r1.size()), q2 = int(r2.size());
    const Extension mirror = Left(r1, q1, n, r2, q2, n, X, job());
    ASSERT_EQ(mirror.cost, ref.cost) << "seed " << seed << " trial " << trial;
    ASSERT_EQ(q1 - mirror.e1, ref.e1) << "seed " << seed << " trial " << trial;
    ASSERT_EQ(q2 - mirror.e2, ref.e2) << "seed " << seed << " trial " << trial;
  }
}

// The four-cells-at-once loop against the loop over one cell after the
// other: long random stretches (every antidiagonal length modulo 4), all 16
// letter codes, both directions, tight and loose X, default and zero-cost
// gaps (many ties between cells).
TEST_F(XdropTest, FourCellsAtOnceMatchOneAfterTheOther) {
  const unsigned seed = 20261222;
  std::mt19937 rng(seed);
  for (int trial = 0; trial < 400; trial++) {
    if (trial == 200) gp_cost_gap_opened = gp_cost_gap_continued = 0;
    const int len = 8 + int(rng() % 240);
    std::vector<char> s1(len), s2(len);
    const int similarity = int(rng() % 100);
    const int letters = trial % 3 == 0 ? 16 : 4;
    for (int i = 0; i < len; i++) {
      s1[i] = char(rng() % letters);
      s2[i] = int(rng() % 100) < similarity ? s1[i] : char(rng() % letters);
    }
    const int n = 1 + int(rng() % len);
    const int X = int(rng() % 100);
    const int p = int(rng() % (len + 1));
    for (bool left : {false, true}) {
      const int p1 = left ? p : len - p, m = left ? std::min(n, p) : std::min(n, len - p1);
      Extension got{}, plain{};
      if (left)
        left_alignment_SG(s1.data(), p1, m, s2.data(), p1, m, X, &got.cost, &got.e1, &got.e2, job());
      else
        right_alignment_SG(s1.data(), p1, m, s2.data(), p1, m, X, &got.cost, &got.e1, &got.e2, job());
      prdyn::XdropExtendPlain(left, s1.data(), p1, m, s2.data(), p1, m, X, &plain.cost, &plain.e1, &plain.e2,
                              job());
      ASSERT_EQ(got.cost, plain.cost) << "seed " << seed << " trial " << trial << " left " << left;
      ASSERT_EQ(got.e1, plain.e1) << "seed " << seed << " trial " << trial << " left " << left;
      ASSERT_EQ(got.e2, plain.e2) << "seed " << seed << " trial " << trial << " left " << left;
    }
  }
}

}  // namespace
