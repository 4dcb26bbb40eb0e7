#include "seeds/filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "assembly/tuple.h"
#include "driver/global_var.h"
#include "seeds/kword.h"
#include "test_support.h"

namespace {

// Query layout: [0,60) poly-AT (1 bit), [60,120) CAG repeat (log2 3 bits),
// [120,180) GATA repeat (2 bits), [180,480) random (about 5.8 bits).
const int kPolyAT = 0, kCAG = 60, kGATA = 120, kRandom = 180;

std::string Repeat(const std::string &unit, int length) {
  std::string s;
  while (int(s.size()) < length) s += unit;
  return s.substr(0, length);
}

std::string RandomLetters(unsigned seed, int length) {
  std::mt19937 rng(seed);
  std::string s;
  for (int i = 0; i < length; i++) s += "ACGT"[rng() % 4];
  return s;
}

class EntropyFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForTest();
    query = Codes(Repeat("AT", 60) + Repeat("CAG", 60) + Repeat("GATA", 60) + RandomLetters(3, 300));
  }
  void TearDown() override {
    Clear();
    ResetForTest();
  }

  void Clear() {
    while (first) {
      MA *next = first->next;
      FreeMA(first);
      first = next;
    }
    last = nullptr;
  }

  // Appends an MA whose query and subject sides are the same stretch of
  // the query (single-sequence mode); id goes to blastscore.
  // The MA is anchored by one tuple, which the filter releases with it.
  MA *Add(int start, int length, int id, int strand = 0, int chunk = 0) {
    Tuple *t = CreateTuple(start, 0, 0);
    holder.tuples = t;
    return CreateMA(start, start, start + length, start + length, &holder, t, t, id, strand, chunk, &first, &last,
                    0);
  }

  std::vector<int> Ids() {
    std::vector<int> ids;
    for (MA *m = first; m; m = m->next) ids.push_back(m->blastscore);
    return ids;
  }

  void Filter(const char *query_rc = nullptr, const char *text = nullptr, const int *chunkstart = nullptr) {
    EntropyFilter_MAList(&first, &last, query.data(), query_rc, text ? text : query.data(),
                         chunkstart ? chunkstart : single_chunk);
  }

  std::vector<char> query;
  const int single_chunk[1] = {0};
  TupleList holder{nullptr, nullptr};
  MA *first = nullptr, *last = nullptr;
};

TEST_F(EntropyFilter, LowComplexityRemovedAtHeadMiddleAndTail) {
  Add(kPolyAT, 60, 1);        // head, poly-AT
  Add(kRandom, 120, 2);       // kept
  Add(kCAG, 60, 3);           // middle, microsatellite
  Add(kRandom + 120, 150, 4); // kept
  Add(kGATA, 60, 5);          // tail, microsatellite
  Filter();
  EXPECT_EQ(Ids(), (std::vector<int>{2, 4}));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->blastscore, 4);
  EXPECT_EQ(last->next, nullptr);
  EXPECT_EQ(first->prev, nullptr);
  EXPECT_EQ(last->prev, first);
}

TEST_F(EntropyFilter, ThresholdsZeroAndAboveSix) {
  for (double threshold : {0.0, 6.5}) {
    Add(kPolyAT, 60, 1);
    Add(kRandom, 200, 2);
    Add(kPolyAT, 3, 3);  // one window: entropy 0
    Add(kPolyAT, 2, 4);  // no window: entropy 0
    gp_entropy_min = threshold;
    Filter();
    if (threshold == 0.0) {
      EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4}));
      EXPECT_EQ(last->blastscore, 4);
    } else {
      EXPECT_EQ(first, nullptr);
      EXPECT_EQ(last, nullptr);
    }
    Clear();
  }
}

TEST_F(EntropyFilter, EntropyEqualToThresholdPasses) {
  Add(kGATA, 60, 1);
  gp_entropy_min = Entropy(query.data(), kGATA, 60, 3);
  Filter();
  EXPECT_EQ(Ids(), std::vector<int>{1});
  gp_entropy_min = std::nextafter(gp_entropy_min, 10.0);
  Filter();
  EXPECT_EQ(Ids(), std::vector<int>{});
}

TEST_F(EntropyFilter, ReverseStrandMeasuresTheReverseComplement) {
  // The reverse sequence is random where the forward one is poly-AT.
  std::vector<char> rc = Codes(RandomLetters(9, int(query.size())));
  Add(kPolyAT, 60, 1, /*strand=*/1);  // kept: measured on rc
  Add(kPolyAT, 60, 2, /*strand=*/0);  // removed: measured on the query
  // Subject side of both is the random text at the same place.
  std::vector<char> text = rc;
  Filter(rc.data(), text.data());
  EXPECT_EQ(Ids(), std::vector<int>{1});
}

TEST_F(EntropyFilter, SubjectSideAtItsChunkOffset) {
  // Subject text: chunk 0 random, chunk 1 (from 300) poly-AT.
  std::vector<char> text = Codes(RandomLetters(4, 300) + Repeat("AT", 300));
  const int chunkstart[2] = {0, 300};
  Add(kRandom, 100, 1, 0, /*chunk=*/0);  // random on both sides
  Add(kRandom, 100, 2, 0, /*chunk=*/1);  // query passes, subject 300+180.. fails
  Filter(nullptr, text.data(), chunkstart);
  EXPECT_EQ(Ids(), std::vector<int>{1});
  EXPECT_EQ(last, first);
}

TEST_F(EntropyFilter, QueryFailureSkipsTheSubjectSide) {
  // The subject offset of this MA lies far outside any text: measuring it
  // would read out of bounds (caught by the sanitizer build).
  MA *m = Add(kPolyAT, 60, 1);
  m->subject_start = 1 << 28;
  m->subject_end = (1 << 28) + 60;
  Filter();
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(last, nullptr);
}

}  // namespace
