// One-to-one selection on a 600-base query against subject records copied
// from it (scores by hand: 3 per identical pair).
#include "grouping/one_to_one.h"

#include "piece_fixture.h"

namespace {

using Boxes = std::vector<std::vector<int>>;  // of PieceTest::Made

class OneToOneTest : public PieceTest {
 protected:
  void SetUp() override {
    PieceTest::SetUp();
    SetSubject({query_letters, query_letters, ReverseComplement(query_letters)});
  }
  void Select(bool keep_secondary = false, int self_record = -1, int minscore = 100) {
    const OneToOneSides sides = {query.data(), query_rc.data(), 600,         text.data(),
                                 starts.data(), int(starts.size()), self_record, minscore};
    SelectOneToOne(&first, &last, sides, keep_secondary);
  }
  std::vector<int> Secondary() const {
    std::vector<int> marks;
    for (const MA *m = first; m; m = m->next) marks.push_back(m->secondary);
    return marks;
  }
};

TEST_F(OneToOneTest, LaterAlignmentsAreCutWhereTheyMeetKeptOnes) {
  struct Case {
    const char *what;
    int b[6];  // query start, subject start, query end, subject end, strand, record
    Boxes kept;
  } cases[] = {
      {"query and subject overlap", {300, 300, 600, 600, 0, 0},
       {{0, 0, 400, 400, 1200}, {400, 400, 600, 600, 600}}},
      {"query overlap, other record", {250, 250, 600, 600, 0, 1},
       {{0, 0, 400, 400, 1200}, {400, 400, 600, 600, 600}}},
      // reverse-strand [0, 350) is forward [250, 600); forward [0, 400) taken,
      // it keeps forward [400, 600): its positions [0, 200)
      {"the other strand", {0, 0, 350, 350, 1, 2}, {{0, 0, 400, 400, 1200}, {0, 0, 200, 200, 600}}},
      {"inside a kept one", {100, 100, 300, 300, 0, 0}, {{0, 0, 400, 400, 1200}}},
      {"what is left scores below 100", {380, 380, 430, 430, 0, 1}, {{0, 0, 400, 400, 1200}}},  // 90
      {"apart", {400, 400, 600, 600, 0, 0}, {{0, 0, 400, 400, 1200}, {400, 400, 600, 600, 600}}},
  };
  for (const Case &c : cases) {
    FreeMAList(first);
    first = last = nullptr;
    Add(c.b[0], c.b[1], c.b[2], c.b[3], c.b[4], c.b[5]);
    Add(0, 0, 400, 400);
    Select();
    EXPECT_EQ(Made(), c.kept) << c.what;
    for (const MA *m = first; m; m = m->next) EXPECT_EQ(Rescored(m), m->blastscore) << c.what;
  }
}

TEST_F(OneToOneTest, AnAlignmentAcrossAKeptOneLeavesTwoPieces) {
  Add(200, 200, 300, 300, 0, 1);  // taken first: it holds query [200, 300)
  Add(0, 0, 600, 600, 0, 0);
  first->blastscore = 5000;
  Select();
  EXPECT_EQ(Made(), (Boxes{{200, 200, 300, 300, 5000}, {300, 300, 600, 600, 900}, {0, 0, 200, 200, 600}}));
}

TEST_F(OneToOneTest, SecondaryModeReportsTheFoundAlignmentsAfterTheSet) {
  Add(300, 300, 600, 600);  // 900, cut to [400, 600)
  Add(0, 0, 400, 400);      // 1200, kept whole
  Add(100, 100, 300, 300);  // 600, gone
  Select(true);
  EXPECT_EQ(Made(), (Boxes{{0, 0, 400, 400, 1200},
                           {400, 400, 600, 600, 600},
                           {300, 300, 600, 600, 900},
                           {100, 100, 300, 300, 600}}));
  EXPECT_EQ(Secondary(), (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(first->prev, nullptr);
  EXPECT_EQ(last->next, nullptr);
  EXPECT_EQ(last->prev->next, last);
}

// Record 0 against itself, with a copy of [0, 100) at [300, 400): the copy
// and its mirror use the same bases; the record against itself and the
// other alignment of those bases go.
TEST_F(OneToOneTest, SelfComparisonUsesBothSidesOfAnAlignment) {
  const std::string a = query_letters.substr(0, 300);
  query_letters = a + a.substr(0, 100) + query_letters.substr(400);
  SetSubject({query_letters});
  Add(0, 300, 100, 400);  // 300: the copy
  Add(300, 0, 400, 100);  // 300: its mirror, whose bases are the copy's
  Add(0, 0, 600, 600);    // 1800: the record against itself
  Add(0, 50, 100, 150);   // meets the copy's bases
  last->blastscore = 10;  // last in the order
  Select(true, 0, 1);
  EXPECT_EQ(Made(), (Boxes{{0, 300, 100, 400, 300}, {0, 0, 600, 600, 1800}, {300, 0, 400, 100, 300},
                           {0, 50, 100, 150, 10}}));
  EXPECT_EQ(Secondary(), (std::vector<int>{0, 1, 1, 1}));
}

TEST_F(OneToOneTest, SelfAlignmentWhoseSidesOverlapIsNotBlockedByItself) {
  query_letters = std::string(600, 'A');
  for (int k = 0; k < 600; k += 2) query_letters[k] = 'C';  // CACA...: a tandem of period 2
  SetSubject({query_letters});
  Add(0, 40, 100, 140);  // its two sides share [40, 100)
  Select(false, 0, 1);
  EXPECT_EQ(Made(), (Boxes{{0, 40, 100, 140, 300}}));
}

}  // namespace
