// Joining of colinear pieces on a 600-base query against identical subject
// records (scores by hand: 3 per identical pair, a gap of k letters 16 + 4 (k - 1)).
#include "grouping/join.h"

#include "piece_fixture.h"

namespace {

class JoinTest : public PieceTest {
 protected:
  void Join() { JoinColinearPieces(&first, &last, {query.data(), query_rc.data(), text.data(), starts.data()}); }
};

using Boxes = std::vector<std::vector<int>>;  // of PieceTest::Made

TEST_F(JoinTest, ColinearPiecesBecomeOneAlignment) {
  struct Case {
    const char *what;
    int a[4], b[4];
  } cases[] = {
      {"overlapping", {0, 0, 320, 320}, {250, 250, 600, 600}},
      {"abutting", {0, 0, 300, 300}, {300, 300, 600, 600}},
      {"10 letters apart", {0, 0, 290, 290}, {300, 300, 600, 600}},
      {"out of list order", {250, 250, 600, 600}, {0, 0, 320, 320}},
  };
  for (const Case &c : cases) {
    FreeMAList(first);
    first = last = nullptr;
    Add(c.a[0], c.a[1], c.a[2], c.a[3]);
    Add(c.b[0], c.b[1], c.b[2], c.b[3]);
    Join();
    EXPECT_EQ(Made(), (Boxes{{0, 0, 600, 600, 1800}})) << c.what;  // 600 identical pairs
    EXPECT_EQ(first->prev, nullptr);
    EXPECT_EQ(first, last);
    EXPECT_EQ(Rescored(first), first->blastscore) << c.what;
  }
}

TEST_F(JoinTest, PiecesApartStayApart) {
  struct Case {
    const char *what;
    int length;  // of the query and of each subject record
    int b[6];    // query start, subject start, query end, subject end, strand, record
  } cases[] = {
      {"on another diagonal", 600, {250, 270, 580, 600, 0, 0}},
      {"on the other strand", 600, {250, 250, 600, 600, 1, 0}},
      {"on another record", 600, {250, 250, 600, 600, 0, 1}},
      {"1001 letters apart", 1400, {1321, 1321, 1400, 1400, 0, 0}},
  };
  for (const Case &c : cases) {
    FreeMAList(first);
    first = last = nullptr;
    query_letters = RandomBases(19u, c.length);
    SetSubject({query_letters, query_letters});
    Add(0, 0, 320, 320);
    Add(c.b[0], c.b[1], c.b[2], c.b[3], c.b[4], c.b[5]);
    const Boxes before = Made();
    Join();
    EXPECT_EQ(Made(), before) << c.what;
  }
}

TEST_F(JoinTest, PieceInsideAnotherIsAbsorbed) {
  Add(0, 0, 600, 600);
  Add(100, 100, 300, 300);
  Add(100, 100, 300, 300, 0, 1);  // on the other record: kept
  Add(0, 0, 200, 200);  // from the same start as the whole one, before it in the list
  Join();
  EXPECT_EQ(Made(), (Boxes{{0, 0, 600, 600, 1800}, {100, 100, 300, 300, 600}}));
}

// The subject lacks query [300, 300 + k): the junction holds a gap of k.
TEST_F(JoinTest, JunctionGapWithinTheXdropThreshold) {
  struct Case {
    int deleted, xdrop;
    int score;  // of the joined alignment; 0: not joined
  } cases[] = {
      {2, 25, 1774},   // 598 pairs and a gap of 2: 1794 - 20
      {2, 15, 0},      // the gap costs 20, more than X
      {8, 25, 0},      // the diagonals differ by 8, more than the widest gap within X (3)
      {8, 100, 1732},  // 592 pairs and a gap of 8: 1776 - 44
  };
  for (const Case &c : cases) {
    FreeMAList(first);
    first = last = nullptr;
    gp_xdrop = c.xdrop;
    const std::string s = query_letters.substr(0, 300) + query_letters.substr(300 + c.deleted);
    SetSubject({s});
    Add(0, 0, 295, 295);
    Add(305, 305 - c.deleted, 600, 600 - c.deleted);
    Join();
    if (c.score) {
      EXPECT_EQ(Made(), (Boxes{{0, 0, 600, 600 - c.deleted, c.score}}));
      EXPECT_EQ(Rescored(first), c.score);
    } else {
      EXPECT_EQ(Made().size(), 2u) << c.deleted << " X " << c.xdrop;
    }
  }
}

// The subject has 10 transversions at [280, 290): a fall of 40, more than X.
TEST_F(JoinTest, OverlappingPiecesJoinAcrossAFallApartOnesDoNot) {
  std::string s = query_letters;
  for (int k = 280; k < 290; k++) s[k] = s[k] == 'A' ? 'C' : s[k] == 'C' ? 'A' : s[k] == 'G' ? 'T' : 'G';
  SetSubject({s});
  Add(0, 0, 300, 300);
  Add(286, 286, 600, 600);  // overlapping A, its first tuple after the fall
  Join();
  EXPECT_EQ(Made(), (Boxes{{0, 0, 600, 600, 1730}}));  // 590 identical pairs, 10 transversions: 1770 - 40
  FreeMAList(first);
  first = last = nullptr;
  Add(0, 0, 278, 278);
  Add(292, 292, 600, 600);  // the fall lies between them
  Join();
  EXPECT_EQ(Made().size(), 2u);
}

TEST(JoinShift, LongestGapWithinTheXdropThreshold) {
  ResetForTest();  // -G 16,4, X 25: 16 + 4 (k - 1) <= 25 for k <= 3
  EXPECT_EQ(JoinMaxShift(), 3);
  gp_xdrop = 15;  // opening alone passes it
  EXPECT_EQ(JoinMaxShift(), 0);
  gp_xdrop = 100;
  EXPECT_EQ(JoinMaxShift(), 22);
  gp_cost_gap_continued = 0;
  EXPECT_EQ(JoinMaxShift(), kJoinMaxGap);
  ResetForTest();
}

}  // namespace
