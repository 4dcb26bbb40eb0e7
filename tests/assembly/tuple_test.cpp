/*
 * Checks the records behind alignments: tuples, tuple lists and the MAs that CreateMA builds by
 * cutting a run of tuples out of a list, with heap and pooled storage. The fixture keeps the MAs
 * on its own head and tail and frees them after each test, while tuple lists are released by the
 * test that made them. A second group sorts hand-linked MAs with ListSort_MAList, using the chunk
 * field as input rank so that stability can be seen. One test creates MAs on two threads to check
 * the shared counter nb_ma.
 */
#include "assembly/tuple.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "driver/global_var.h"
#include "test_support.h"

namespace {

class Records : public ::testing::Test {
 protected:
  void SetUp() override { ResetForTest(); }
  void TearDown() override {
    while (head) {
      // The link is read before FreeMA releases the record that holds it.
      MA *next = head->next;
      FreeMA(head);
      head = next;
    }
    ResetForTest();
  }

  // A list of tuples with occurrences 0, 1, ..., n - 1 and distance 1000 + i.
  TupleList *MakeList(int n, std::vector<Tuple *> &tuples, TuplePool *pool = nullptr) {
    // The vector is refilled with the tuples by position, so a test can still name a record after
    // it has been cut out or released. With a null pool the records come from the heap.
    TupleList *list = CreateTupleList(pool);
    tuples.clear();
    // Holds the address of the link to fill next, so the first tuple needs no special case.
    Tuple **link = &list->tuples;
    for (int i = 0; i < n; i++) {
      tuples.push_back(CreateTuple(i, 1000 + i, 0, pool));
      *link = tuples.back();
      link = &tuples.back()->next;
    }
    return list;
  }

  static int Count(const Tuple *t) {
    int n = 0;
    for (; t; t = t->next) n++;
    return n;
  }

  static std::vector<int> Occurrences(Tuple *t) {
    std::vector<int> o;
    for (; t; t = t->next) o.push_back(t->occurrence);
    return o;
  }

  // CreateMA appends to this list through both pointers; whatever is still on it is freed by
  // TearDown.
  MA *head = nullptr, *tail = nullptr;
};

TEST_F(Records, CreateTupleAndList) {
  Tuple *t = CreateTuple(42, -7, 1);
  EXPECT_EQ(t->next, nullptr);
  EXPECT_EQ(t->occurrence, 42);
  EXPECT_EQ(t->distance, -7);
  EXPECT_EQ(t->seed, 1);
  EXPECT_EQ(t->size, 0);
  EXPECT_EQ(t->bitweight, 20);  // weight of default pattern 1
  EXPECT_EQ(t->overlap_mask, 1u);
  FreeTuple(t);
  TupleList *tl = CreateTupleList();
  EXPECT_EQ(tl->next, nullptr);
  EXPECT_EQ(tl->tuples, nullptr);
  // The list came from the heap and has no tuples, so a plain free is enough.
  free(tl);
}

// Cutting the run first .. last out of a list of five tuples 0..4, of heap
// or pooled records (the MA then holds heap copies, the run goes back to
// the pool).
TEST_F(Records, CreateMACutsTheRunOutOfItsList) {
  // Both indices are inclusive. The cases cut the whole list, its start, its middle, its end and a
  // single tuple, since each relinks the remainder differently.
  struct Case {
    int first, last;
    std::vector<int> run, left;
  };
  const Case cases[] = {{0, 4, {0, 1, 2, 3, 4}, {}},
                        {0, 1, {0, 1}, {2, 3, 4}},
                        {1, 3, {1, 2, 3}, {0, 4}},
                        {3, 4, {3, 4}, {0, 1, 2}},
                        {2, 2, {2}, {0, 1, 3, 4}}};
  for (bool pooled : {false, true}) {
    for (const Case &c : cases) {
      TuplePool records;
      InitTuplePool(&records);
      TuplePool *pool = pooled ? &records : nullptr;
      std::vector<Tuple *> tuples;
      TupleList *list = MakeList(5, tuples, pool);
      // The counter is shared by all tests and cases, so only its increase is checked.
      int before = nb_ma.load();
      MA *m =
          CreateMA(1, 2, 30, 40, list, tuples[c.first], tuples[c.last], 77, 1, 3, &head, &tail, 1000, pool);
      EXPECT_EQ(Occurrences(m->tuples), c.run) << c.first << ".." << c.last;
      for (Tuple *t = m->tuples; t; t = t->next)
        EXPECT_EQ(std::count(tuples.begin(), tuples.end(), t), pooled ? 0 : 1) << "copied only from a pool";
      EXPECT_EQ(Count(records.free_tuples), pooled ? int(c.run.size()) : 0);
      EXPECT_EQ(Occurrences(list->tuples), c.left) << c.first << ".." << c.last;
      EXPECT_EQ(nb_ma.load(), before + 1);
      // The offset 1000 passed to CreateMA is subtracted from the run alone: tuple 3 goes from
      // 1003 to 3, while the tuples left behind keep their distance.
      for (Tuple *t = m->tuples; t; t = t->next) EXPECT_EQ(t->distance, t->occurrence);  // offset removed
      for (Tuple *t = list->tuples; t; t = t->next) EXPECT_EQ(t->distance, 1000 + t->occurrence);
      EXPECT_EQ(m->query_start, 1);
      EXPECT_EQ(m->subject_start, 2);
      EXPECT_EQ(m->query_end, 30);
      EXPECT_EQ(m->subject_end, 40);
      EXPECT_EQ(m->blastscore, 77);
      EXPECT_EQ(m->strand, 1);
      EXPECT_EQ(m->chunk, 3);
      // A list on the stack stands in as predecessor, because FreeTupleList relinks the previous
      // list and moves last back to it.
      TupleList chain_head{list, nullptr};
      TupleList *current = list, *last = list;
      FreeTupleList(&current, &chain_head, &last, pool);
      // The run came back when the MA was made and the rest comes back now: for 1..3 that is 3 + 2
      // = 5 records.
      EXPECT_EQ(Count(records.free_tuples), pooled ? 5 : 0);
      // The MAs stay on the fixture's list until TearDown, after this pool is gone, which is why
      // they must not point into it.
      FreeTuplePool(&records);
    }
  }
}

// Released records are taken again, newest first, before the block grows.
TEST_F(Records, PoolReusesReleasedRecords) {
  TuplePool pool;
  InitTuplePool(&pool);
  std::vector<Tuple *> tuples;
  TupleList *list = MakeList(3, tuples, &pool);
  TupleList chain_head{list, nullptr};
  TupleList *current = list, *last = list;
  // The cursor is noted while all records are in use, to show later that the reuse took no new
  // space from the block.
  const char *cursor = pool.cursor;
  FreeTupleList(&current, &chain_head, &last, &pool);
  EXPECT_EQ(CreateTupleList(&pool), list);
  // The tuples were released in the order 0, 1, 2 and so return as 2, 1, 0. Their fields must be
  // set afresh, including next and the weight, which now belongs to seed 1 instead of 0.
  for (int k = 2; k >= 0; k--) {
    Tuple *t = CreateTuple(7, 8, 1, &pool);
    EXPECT_EQ(t, tuples[k]);
    EXPECT_EQ(t->next, nullptr);
    EXPECT_EQ(t->occurrence, 7);
    EXPECT_EQ(t->bitweight, 20);
  }
  EXPECT_EQ(pool.cursor, cursor);
  // Beyond one block, a new one.
  for (int k = 0; k < 5000; k++) CreateTuple(k, k, 0, &pool);
  // The first word of a block links to another block, so a non-null value shows that at least two
  // exist.
  EXPECT_NE(*static_cast<void **>(pool.blocks), nullptr);
  FreeTuplePool(&pool);
  EXPECT_EQ(pool.blocks, nullptr);
}

TEST_F(Records, CreateMAAppendsToTheList) {
  std::vector<Tuple *> tuples;
  TupleList *list = MakeList(3, tuples);
  MA *a = CreateMA(0, 0, 1, 1, list, tuples[0], tuples[0], 5, 0, 0, &head, &tail, 0);
  EXPECT_EQ(head, a);
  EXPECT_EQ(tail, a);
  EXPECT_EQ(a->prev, nullptr);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(a->tuples->distance, 1000);  // offset 0 leaves the diagonal
  MA *b = CreateMA(0, 0, 1, 1, list, tuples[1], tuples[2], 6, 0, 0, &head, &tail, 0);
  EXPECT_EQ(head, a);
  EXPECT_EQ(tail, b);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->prev, a);
  EXPECT_EQ(b->next, nullptr);
  // Both cuts together took all three tuples. The empty list record still belongs to the test and
  // is freed below.
  EXPECT_EQ(list->tuples, nullptr);
  free(list);
}

TEST_F(Records, LeftCorrectionSubtractsTheOffset) {
  std::vector<Tuple *> tuples;
  TupleList *list = MakeList(3, tuples);
  MA *m = CreateMA(0, 0, 1, 1, list, tuples[0], tuples[2], 5, 0, 0, &head, &tail, 0);
  EXPECT_EQ(LeftCorrection_MA(m, -5), 0);
  // Subtracting -5 adds 5, so tuple i goes from 1000 + i to 1005 + i.
  for (Tuple *t = m->tuples; t; t = t->next) EXPECT_EQ(t->distance, 1005 + t->occurrence);
  free(list);
}

TEST_F(Records, FreeTupleListRelinksTheChain) {
  std::vector<Tuple *> tuples;
  // The chain is first, a, b, c. The list b has no tuples, so releasing an empty list is covered
  // too.
  TupleList *first = CreateTupleList();
  TupleList *a = MakeList(2, tuples), *b = MakeList(0, tuples), *c = MakeList(3, tuples);
  first->next = a;
  a->next = b;
  b->next = c;
  TupleList *last = c;
  // Middle list: the walk goes on with the next one, last unchanged.
  TupleList *current = b;
  FreeTupleList(&current, a, &last);
  EXPECT_EQ(current, c);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(last, c);
  // Last list: last moves back to the previous one, the walk ends.
  FreeTupleList(&current, a, &last);
  EXPECT_EQ(current, nullptr);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(last, a);
  // Only first and a remain. Releasing a must bring last back to first, which has no tuples and is
  // freed by hand.
  current = a;
  FreeTupleList(&current, first, &last);
  EXPECT_EQ(last, first);
  EXPECT_EQ(first->next, nullptr);
  free(first);
}

// Each thread stands for one strand job creating MAs in its own list.
TEST_F(Records, MACountIsAtomicAcrossJobs) {
  const int per_job = 20000;
  int before = nb_ma.load();
  auto job = [per_job]() {
    MA *h = nullptr, *t = nullptr;
    for (int i = 0; i < per_job; i++) {
      // The list lives on the stack and its only tuple is both ends of the run, so CreateMA
      // empties it and nothing is left to release.
      TupleList list{nullptr, CreateTuple(i, i, 0)};
      CreateMA(0, 0, 1, 1, &list, list.tuples, list.tuples, i, 0, 0, &h, &t, 0);
    }
    while (h) {
      MA *next = h->next;
      FreeMA(h);
      h = next;
    }
  };
  std::thread worker(job);
  // The second job runs on this thread beside the worker. The join must come before the count is
  // read, or the worker's additions could still be under way.
  job();
  worker.join();
  // Both jobs have freed their MAs by now, yet the full 40000 are expected: the counter records
  // creations, and FreeMA does not lower it.
  EXPECT_EQ(nb_ma.load(), before + 2 * per_job);
}

// ---- sort ----

// A hand-linked list of MAs with the given scores; chunk holds the input
// rank, to check stability.
MA *MakeMAs(const std::vector<int> &scores) {
  MA *first = nullptr, **link = &first;
  for (size_t i = 0; i < scores.size(); i++) {
    // The zeroed memory ends the list after each append without an explicit null. These records
    // bypass CreateMA, so FreeMAs releases them with a plain free.
    MA *m = static_cast<MA *>(calloc(1, sizeof(MA)));
    m->blastscore = scores[i];
    m->chunk = int(i);
    *link = m;
    link = &m->next;
  }
  return first;
}

std::vector<std::pair<int, int>> ScoresAndRanks(MA *m) {
  std::vector<std::pair<int, int>> v;
  for (; m; m = m->next) v.emplace_back(m->blastscore, m->chunk);
  return v;
}

void FreeMAs(MA *m) {
  while (m) {
    MA *next = m->next;
    free(m);
    m = next;
  }
}

TEST(ListSort, EmptyAndSingleLists) {
  // last starts with a non-null dummy address, so the check for null proves that sorting an empty
  // list writes it.
  MA *first = nullptr, *last = reinterpret_cast<MA *>(&first);
  EXPECT_EQ(ListSort_MAList(&first, &last, 0x40000000), 0);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(last, nullptr);
  first = MakeMAs({12});
  MA *only = first;
  ListSort_MAList(&first, &last, 0x40000000);
  EXPECT_EQ(first, only);
  EXPECT_EQ(last, only);
  EXPECT_EQ(only->next, nullptr);
  FreeMAs(first);
}

TEST(ListSort, DecreasingAndStable) {
  // Equal scores keep their input order; 0 goes after every positive score.
  MA *first = MakeMAs({5, 0, 7, 5, 2147483647, 7, 0, 1, 5}), *last = nullptr;
  ListSort_MAList(&first, &last, 0x40000000);
  // Each pair is score and input rank: the three scores of 5 must come out with ranks 0, 3, 8 and
  // the two zeros with 1, 6.
  std::vector<std::pair<int, int>> want = {{2147483647, 4}, {7, 2}, {7, 5}, {5, 0}, {5, 3}, {5, 8}, {1, 7}, {0, 1}, {0, 6}};
  EXPECT_EQ(ScoresAndRanks(first), want);
  EXPECT_EQ(last->blastscore, 0);
  EXPECT_EQ(last->chunk, 6);
  EXPECT_EQ(last->next, nullptr);
  FreeMAs(first);
}

TEST(ListSort, MatchesStableSortOnRandomLists) {
  for (unsigned seed = 1; seed <= 5; seed++) {
    std::mt19937 rng(seed);
    std::vector<int> scores(2000);
    // Odd seeds draw from 50 values, about 40 MAs per score, which tests stability. Even seeds use
    // all 31 low bits; the mask keeps the scores non-negative, where bit order and numeric order
    // agree.
    for (int &s : scores) s = seed % 2 ? int(rng() % 50) : int(rng() & 0x7fffffff);
    MA *first = MakeMAs(scores), *last = nullptr;
    ListSort_MAList(&first, &last, 0x40000000);
    std::vector<std::pair<int, int>> want;
    for (size_t i = 0; i < scores.size(); i++) want.emplace_back(scores[i], int(i));
    // Only the scores are compared, so the stable sort leaves equal ones in input rank order.
    std::stable_sort(want.begin(), want.end(), [](auto &a, auto &b) { return a.first > b.first; });
    EXPECT_EQ(ScoresAndRanks(first), want) << "seed " << seed;
    EXPECT_EQ(last->chunk, want.back().second);
    FreeMAs(first);
  }
}

// Bit 31 is never looked at: a negative score is placed by its low 31 bits.
TEST(ListSort, NegativeScoresOrderedByLowBits) {
  MA *first = MakeMAs({3, -1, 0x40000000, -2147483647 - 1}), *last = nullptr;
  ListSort_MAList(&first, &last, 0x40000000);
  // The low 31 bits of -1 are all set, so it comes first; those of the smallest int are all zero,
  // so it comes after 3.
  std::vector<std::pair<int, int>> want = {{-1, 1}, {0x40000000, 2}, {3, 0}, {-2147483647 - 1, 3}};
  EXPECT_EQ(ScoresAndRanks(first), want);
  FreeMAs(first);
}

}  // namespace
