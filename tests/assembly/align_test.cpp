// Tuple-list alignment: seed weight, the young-list budget of a hand-off,
// the tuple-table purge, and the chain scoring of hand-made tuple lists
// (default costs: identity +3, transition -1, transversion -4, gaps 16/4).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "assembly/align.h"
#include "assembly/hash.h"
#include "assembly/tuple.h"
#include "driver/global_var.h"
#include "driver/job.h"
#include "dynprog/prdyn.h"
#include "test_support.h"

namespace {

class AlignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForTest();
    gp_rho_stat = 187;
    gp_delta_stat = 8;
    gp_minscore = 30;
    ReleaseTestJob(&job);
    job = FeatureAssemble();
    InitFeatureAssemble(&job);
    AttachSharedScratch(&job);
    job.diagonal_offset = 0;
    job.strand = 0;
    job.i_current = 0;
    job.first_tl = job.last_tl = CreateTupleList();
  }

  void TearDown() override { ReleaseTestJob(&job); }

  // A tuple of pattern 0 (span 17) covering query [q, q + length) and
  // subject [s, s + length), in a job of offset 0.
  static Tuple *MakeTuple(int q, int s, int length, int bitweight = 20) {
    int size = length - gp_seeds_span[0];
    Tuple *t = CreateTuple(s + size, s - q, 0);
    t->size = size;
    t->bitweight = bitweight;
    return t;
  }

  TupleList *AppendList(std::vector<Tuple *> tuples) {
    TupleList *tl = CreateTupleList();
    for (size_t k = 0; k < tuples.size(); k++) {
      if (k == 0)
        tl->tuples = tuples[0];
      else
        tuples[k - 1]->next = tuples[k];
    }
    job.last_tl->next = tl;
    job.last_tl = tl;
    return tl;
  }

  int ChainLength() const {
    int k = 0;
    for (TupleList *tl = job.first_tl->next; tl; tl = tl->next) k++;
    return k;
  }

  static std::vector<MA *> MAs(const FeatureAssemble &j) {
    std::vector<MA *> v;
    for (MA *m = j.first_MA; m; m = m->next) v.push_back(m);
    return v;
  }

  FeatureAssemble job{};
};

TEST_F(AlignTest, SeedWeightAddsRunsOnTheReferenceDiagonal) {
  struct Case {
    std::vector<int> diagonals, weights;
    int expected;
  } cases[] = {
      {{5, 5, 7, 5}, {20, 20, 22, 20}, 40},
      {{5, 7, 7}, {20, 20, 20}, 40},
      {{5, 7}, {20, 20}, 20},
      {{5, 5}, {20, 20}, 40},
      {{5, 5, 7, 7}, {20, 20, 20, 20}, 60},  // the second run adds to f, not to a fresh sum
      {{3}, {2}, 2},
  };
  for (const Case &c : cases) {
    TupleList tl{nullptr, nullptr};
    Tuple *prev = nullptr;
    std::vector<Tuple> store(c.diagonals.size());
    for (size_t k = 0; k < store.size(); k++) {
      store[k] = Tuple{nullptr, 100, c.diagonals[k], 0, c.weights[k], 1, 0};
      if (prev)
        prev->next = &store[k];
      else
        tl.tuples = &store[k];
      prev = &store[k];
    }
    EXPECT_EQ(SeedWeight(&tl), c.expected) << "case with expected " << c.expected;
  }
  TupleList empty{nullptr, nullptr};
  EXPECT_EQ(SeedWeight(&empty), 0);
}

// Lists light in weight are released without alignment, so no sequence is read.
TEST_F(AlignTest, YoungListsWaitAndTheEighthStopsTheHandOff) {
  job.i_current = 10000;
  const int limit = 10000 - 187 - 8 - 17;  // young: a tuple with occurrence above it
  auto young = [&] { return AppendList({MakeTuple(limit, limit + 1 - 3, 20, 2)}); };
  auto complete = [&] { return AppendList({MakeTuple(100, limit - 3, 20, 2)}); };

  // A young list at the head does not block the complete lists behind it.
  TupleList *y = young();
  complete();
  complete();
  AlignAndFreeTable(nullptr, 0, nullptr, 0, 0, 0, &job, nullptr);
  EXPECT_EQ(ChainLength(), 1);
  EXPECT_EQ(job.first_tl->next, y);
  EXPECT_EQ(job.last_tl, y);

  // Seven young lists in all: the complete one after them is still taken.
  for (int k = 0; k < 6; k++) young();
  complete();
  AlignAndFreeTable(nullptr, 0, nullptr, 0, 0, 0, &job, nullptr);
  EXPECT_EQ(ChainLength(), 7);

  // The eighth young list ends the walk: the complete list after it stays.
  young();
  TupleList *waiting = complete();
  AlignAndFreeTable(nullptr, 0, nullptr, 0, 0, 0, &job, nullptr);
  EXPECT_EQ(ChainLength(), 9);
  EXPECT_EQ(job.last_tl, waiting);
  EXPECT_EQ(job.nb_chains_tested, 0);

  // The final hand-off takes every list and leaves the head only.
  AlignAndFreeTable(nullptr, 0, nullptr, 0, 1, 0, &job, nullptr);
  EXPECT_EQ(ChainLength(), 0);
  EXPECT_EQ(job.last_tl, job.first_tl);
  EXPECT_EQ(job.first_tl->next, nullptr);

  // An empty chain: nothing happens.
  AlignAndFreeTable(nullptr, 0, nullptr, 0, 1, 0, &job, nullptr);
  EXPECT_EQ(job.last_tl, job.first_tl);
}

TEST_F(AlignTest, HandOffMarksTupleTableEntriesOfTheListsItTakesStale) {
  job.i_current = 10000;
  HashDiag table = initHash(64, 16);
  Tuple *a1 = MakeTuple(100, 105, 20, 2), *a2 = MakeTuple(100, 107, 20, 2), *a3 = MakeTuple(100, 200, 20, 2);
  AppendList({a1, a2, a3});                               // complete, diagonals 5, 7, 100
  Tuple *b1 = MakeTuple(9990, 9997, 20, 2);               // young, diagonal 7
  AppendList({b1});
  putHashOneDiagValue(&table, 5, reinterpret_cast<intptr_t>(a1));
  putHashOneDiagValue(&table, 7, reinterpret_cast<intptr_t>(b1));  // renewed by the young list
  putHashOneDiagValue(&table, 100, reinterpret_cast<intptr_t>(a3));
  putHashOneDiagValue(&table, 42, 12345);                 // names no tuple of the chain
  AlignAndFreeTable(nullptr, 0, nullptr, 0, 0, 0, &job, &table);
  EXPECT_EQ(ChainLength(), 1);
  EXPECT_EQ(getHashValue(&table, 5), kStaleTuple);
  EXPECT_EQ(getHashValue(&table, 100), kStaleTuple);
  EXPECT_EQ(getHashValue(&table, 7), reinterpret_cast<intptr_t>(b1));
  EXPECT_EQ(getHashValue(&table, 42), 12345);
  AlignAndFreeTable(nullptr, 0, nullptr, 0, 1, 0, &job, &table);
  EXPECT_EQ(getHashValue(&table, 7), kStaleTuple);
  freeHash(&table);
}

TEST_F(AlignTest, StaleEntriesKeepTheirPoolElementsAndRecyclingOrder) {
  // Pool of 2: the young list's entry (7) is older than the complete one's
  // (5). After the hand-off the pool is still full, so a new diagonal
  // recycles 7, the oldest, and 5 stays (stale).
  job.i_current = 10000;
  HashDiag table = initHash(64, 2);
  Tuple *a1 = MakeTuple(100, 105, 20, 2), *b1 = MakeTuple(9990, 9997, 20, 2);
  AppendList({a1});
  AppendList({b1});
  putHashOneDiagValue(&table, 7, reinterpret_cast<intptr_t>(b1));
  putHashOneDiagValue(&table, 5, reinterpret_cast<intptr_t>(a1));
  AlignAndFreeTable(nullptr, 0, nullptr, 0, 0, 0, &job, &table);
  putHashOneDiagValue(&table, 9, 1);
  EXPECT_EQ(existHashDiag(&table, 7), -1);
  EXPECT_EQ(getHashValue(&table, 5), kStaleTuple);
  EXPECT_EQ(getHashValue(&table, 9), 1);
  AlignAndFreeTable(nullptr, 0, nullptr, 0, 1, 0, &job, &table);
  freeHash(&table);
}

// Flanks of transversions (query A, subject T) on both sides: the end
// extensions gain nothing, so the MA score is the chain score.
struct Flanked {
  std::vector<char> query, subject;
};
Flanked Flank(const std::string &q, const std::string &s) {
  return {Codes(std::string(40, 'A') + q + std::string(40, 'A')),
          Codes(std::string(40, 'T') + s + std::string(40, 'T'))};
}

TEST_F(AlignTest, ChainScoresAndSplitsAsHandWorked) {
  const std::string r1 = RandomBases(11, 30), r2 = RandomBases(12, 30);
  struct Case {
    const char *name;
    std::string query_gap, subject_gap;
    std::vector<std::vector<int>> mas;  // query start, subject start, query end, subject end, score
  } cases[] = {
      // 30 + 30 identities, between them 8 identities and 2 transitions: 90 + 22 + 90
      {"ungapped", "ACATATGTAC", "ACGTACGTAC", {{40, 40, 110, 110, 202}}},
      // one extra subject letter: banded, 10 identities and one gap of 16: 90 + 14 + 90
      {"banded", "ACGTACGTAC", "ACGTAACGTAC", {{40, 40, 110, 111, 194}}},
      // 5 transversions cost 20: the chain holds, 90 - 20 + 90
      {"short drop", "AAAAA", "TTTTT", {{40, 40, 105, 105, 160}}},
      // 40 transversions: the running score 20 is more than 25 below 90,
      // so the chain splits into its two tuples
      {"split", std::string(40, 'A'), std::string(40, 'T'), {{40, 40, 70, 70, 90}, {110, 110, 140, 140, 90}}},
  };
  for (const Case &c : cases) {
    SetUp();
    Flanked f = Flank(r1 + c.query_gap + r2, r1 + c.subject_gap + r2);
    int q2 = 70 + int(c.query_gap.size()), s2 = 70 + int(c.subject_gap.size());
    TupleList *tl = AppendList({MakeTuple(40, 40, 30), MakeTuple(q2, s2, 30)});
    AlignTuples(tl, f.query.data(), int(f.query.size()), f.subject.data(), int(f.subject.size()), 3, &job);
    std::vector<MA *> mas = MAs(job);
    ASSERT_EQ(mas.size(), c.mas.size()) << c.name;
    for (size_t k = 0; k < mas.size(); k++) {
      MA *m = mas[k];
      std::vector<int> got{m->query_start, m->subject_start, m->query_end, m->subject_end, m->blastscore};
      EXPECT_EQ(got, c.mas[k]) << c.name << " MA " << k;
      EXPECT_EQ(m->chunk, 3);
      EXPECT_NE(m->tuples, nullptr);
    }
    EXPECT_EQ(tl->tuples, nullptr) << c.name;  // every tuple went into an MA
  }
}

TEST_F(AlignTest, SingleTupleIsExtendedWithinItsBounds) {
  // Identical sequences of 200; the tuple covers [80, 100). The left
  // extension may use min(rho, 80) antidiagonals, so it gains 40 pairs; the
  // right one min(rho, 100), 50 pairs. Score 20 x 3 + 40 x 3 + 50 x 3.
  std::vector<char> seq = Codes(RandomBases(5, 200));
  TupleList *tl = AppendList({MakeTuple(80, 80, 20)});
  AlignTuples(tl, seq.data(), 200, seq.data(), 200, 0, &job);
  std::vector<MA *> mas = MAs(job);
  ASSERT_EQ(mas.size(), 1u);
  EXPECT_EQ(mas[0]->query_start, 40);
  EXPECT_EQ(mas[0]->subject_start, 40);
  EXPECT_EQ(mas[0]->query_end, 150);
  EXPECT_EQ(mas[0]->subject_end, 150);
  EXPECT_EQ(mas[0]->blastscore, 330);
}

TEST_F(AlignTest, EndExtensionsAreBoundedByRhoAndTheSequenceEnds) {
  // The subject is the query shifted right by `shift` (N in front), both
  // 200 long, so every extension meets identities only. An extension over n
  // antidiagonals gains n / 2 pairs, n being the smaller of its two bounds
  // min(rho, letters available) on the query and on the subject.
  const std::string r = RandomBases(8, 200);
  struct Case {
    const char *name;
    int rho, shift, q, length;
    int qa, sa, qb, sb, score;
  } cases[] = {
      // left: min(30, 20) = 20 -> 10 pairs; right: min(30, 160), min(30, 100) -> 15 pairs
      {"query start closer than rho", 30, 60, 20, 20, 10, 70, 55, 115, 20 * 3 + 10 * 3 + 15 * 3},
      // left: 15 pairs; right: min(30, 10) = 10 -> 5 pairs
      {"subject end closer than rho", 30, 0, 170, 20, 155, 155, 195, 195, 20 * 3 + 15 * 3 + 5 * 3},
      // rho = 10 on both sides: 5 pairs each
      {"rho closer than both ends", 10, 0, 80, 20, 75, 75, 105, 105, 20 * 3 + 5 * 3 + 5 * 3},
  };
  for (const Case &c : cases) {
    SetUp();
    gp_rho_stat = c.rho;
    std::vector<char> query = Codes(r), subject = Codes(std::string(c.shift, 'N') + r.substr(0, 200 - c.shift));
    TupleList *tl = AppendList({MakeTuple(c.q, c.q + c.shift, c.length)});
    AlignTuples(tl, query.data(), 200, subject.data(), 200, 0, &job);
    std::vector<MA *> mas = MAs(job);
    ASSERT_EQ(mas.size(), 1u) << c.name;
    std::vector<int> got{mas[0]->query_start, mas[0]->subject_start, mas[0]->query_end, mas[0]->subject_end,
                         mas[0]->blastscore};
    EXPECT_EQ(got, (std::vector<int>{c.qa, c.sa, c.qb, c.sb, c.score})) << c.name;
  }
}

TEST_F(AlignTest, MARemovesTheOffsetAndIsKeptOnlyAboveMinscore) {
  // A job offset of 1000: the tuple's distance is 1000 + subject - query.
  std::vector<char> seq = Codes(RandomBases(6, 200));
  job.diagonal_offset = 1000;
  job.strand = 1;
  Tuple *t = MakeTuple(80, 80, 20);
  t->distance += 1000;
  TupleList *tl = AppendList({t});
  gp_minscore = 330;  // the score must be greater than gp_minscore
  AlignTuples(tl, seq.data(), 200, seq.data(), 200, 0, &job);
  EXPECT_EQ(job.first_MA, nullptr);
  EXPECT_EQ(tl->tuples, t);
  gp_minscore = 329;
  AlignTuples(tl, seq.data(), 200, seq.data(), 200, 0, &job);
  ASSERT_NE(job.first_MA, nullptr);
  EXPECT_EQ(job.first_MA->strand, 1);
  EXPECT_EQ(job.first_MA->tuples->distance, 0);
  EXPECT_EQ(job.first_MA->query_start, 40);
}

TEST_F(AlignTest, OverlappingNextTupleIsTrimmedOrRemoved) {
  // The current tuple covers query and subject [40, 70). No MA is kept
  // (gp_minscore out of reach), so the list shows what trimming did.
  std::vector<char> seq = Codes(RandomBases(7, 200));
  gp_minscore = 1000000;
  struct Case {
    const char *name;
    int q, s, length;  // next tuple
    int kept_size;     // -1: removed
  } cases[] = {
      {"3 before on the subject, 1 on the query", 69, 67, 27, 6},
      {"starts where the current one ends", 70, 70, 27, 9},
      {"touches on the subject only", 72, 70, 27, 9},
      {"ends before on the query", 45, 60, 20, -1},
      {"ends before on the subject", 60, 45, 20, -1},
      {"would shrink below size 0", 69, 67, 19, -1},
      {"size 0 and overlapping", 71, 70, 17, -1},
  };
  for (const Case &c : cases) {
    SetUp();
    gp_minscore = 1000000;
    Tuple *x = MakeTuple(c.q, c.s, c.length);
    TupleList *tl = AppendList({MakeTuple(40, 40, 30), x});
    AlignTuples(tl, seq.data(), 200, seq.data(), 200, 0, &job);
    ASSERT_NE(tl->tuples, nullptr) << c.name;
    if (c.kept_size < 0) {
      EXPECT_EQ(tl->tuples->next, nullptr) << c.name;
    } else {
      ASSERT_EQ(tl->tuples->next, x) << c.name;
      EXPECT_EQ(x->size, c.kept_size) << c.name;
    }
  }
}

TEST_F(AlignTest, HandOffAlignsHeavyCompleteListsOnly) {
  const std::string r1 = RandomBases(21, 30), r2 = RandomBases(22, 30);
  Flanked f = Flank(r1 + "ACGTACGTAC" + r2, r1 + "ACGTACGTAC" + r2);
  job.i_current = 10000;
  AppendList({MakeTuple(40, 40, 30, 20), MakeTuple(80, 80, 30, 20)});  // f = 40 >= 26: aligned
  AppendList({MakeTuple(40, 40, 30, 20), MakeTuple(81, 80, 30, 20)});  // f = 20: released
  AlignAndFreeTable(f.query.data(), int(f.query.size()), f.subject.data(), int(f.subject.size()), 0, 0, &job, nullptr);
  EXPECT_EQ(job.nb_chains_tested, 1);
  EXPECT_EQ(ChainLength(), 0);
  ASSERT_EQ(MAs(job).size(), 1u);
  EXPECT_EQ(job.first_MA->blastscore, 90 + 30 + 90);
}

}  // namespace
