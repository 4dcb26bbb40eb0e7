/*
 * Exercises the diagonal hash table through its public calls and by reading its links directly.
 * AgeOrder and Chain turn the index-linked lists into vectors that can be compared with expected
 * orders, and Breach walks the whole structure and returns an empty string when it is consistent.
 * Small hand-built cases pin down recycling, purging, deletion and reset. The last test drives the
 * table and a simple list-based Model with the same random operations and compares results and
 * insertion order after each step, so both must be updated in lockstep.
 */
#include "assembly/hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// Element k of the pool, or null for kHashNil.
const HashElement *At(const HashDiag &t, int32_t k) { return k == kHashNil ? nullptr : &t.elements[k]; }

// Diagonals of the insertion list, oldest first.
std::vector<int> AgeOrder(const HashDiag &t) {
  std::vector<int> d;
  for (const HashElement *e = At(t, t.oldest); e; e = At(t, e->younger)) d.push_back(e->diagonal);
  return d;
}

// Diagonals of one bucket chain, head first.
std::vector<int> Chain(const HashDiag &t, int bucket) {
  std::vector<int> d;
  for (const HashElement *e = At(t, t.buckets[bucket].head); e; e = At(t, e->next)) d.push_back(e->diagonal);
  return d;
}

// Checks the four invariants, and that each bucket records its chain's ends
// and its head's diagonal; returns a description of the first breach.
std::string Breach(const HashDiag &t) {
  std::set<const HashElement *> in_use, in_chain, in_free;
  const HashElement *older = nullptr;
  // Each element must point back to the one just visited, and the oldest must have no older
  // neighbour. The set insertion ends the walk if a link leads back into the list.
  for (const HashElement *e = At(t, t.oldest); e; e = At(t, e->younger)) {
    if (At(t, e->older) != older) return "older link";
    if (!in_use.insert(e).second) return "insertion list cycle";
    older = e;
  }
  // On an empty list the last visited element is null, so youngest must then be kHashNil.
  if (At(t, t.youngest) != older) return "youngest";
  // This second walk needs no cycle check, because the first one has already reached the end of
  // the list.
  std::vector<const HashElement *> order;  // insertion list, for ranks
  for (const HashElement *e = At(t, t.oldest); e; e = At(t, e->younger)) order.push_back(e);
  std::set<int> diagonals;
  for (int b = 0; b <= t.mask; b++) {
    const HashElement *head = At(t, t.buckets[b].head);
    // The recorded diagonal is compared only when the bucket has a head; in an empty bucket it may
    // hold anything.
    if (head && head->diagonal != t.buckets[b].head_diagonal) return "stale head diagonal";
    const HashElement *prec = nullptr;
    long last_rank = -1;
    for (const HashElement *e = head; e; e = At(t, e->next)) {
      // Masking also places negative diagonals: with mask 3, -3 belongs to bucket 1, together with
      // 1 and 5.
      if ((e->diagonal & t.mask) != b) return "element in a foreign bucket";
      if (!in_use.count(e)) return "chained element not in the insertion list";
      if (!in_chain.insert(e).second) return "element chained twice";
      if (!diagonals.insert(e->diagonal).second) return "diagonal stored twice";
      // The rank is the position in the insertion list. Ranks must rise along a chain, which makes
      // the head of a chain the oldest element of its bucket.
      long rank = std::find(order.begin(), order.end(), e) - order.begin();
      if (rank < last_rank) return "bucket order differs from insertion order";
      last_rank = rank;
      prec = e;
    }
    // An empty chain leaves prec null, so its tail must be kHashNil as well.
    if (At(t, t.buckets[b].tail) != prec) return "tail is not the chain's last element";
    const std::vector<int> chain = Chain(t, b);
    // The expected probes follow from the chain length. No element gives two empty probes, one
    // gives its diagonal and an empty second, two give both diagonals in chain order, and three or
    // more give the crowded mark with an empty second.
    int32_t probe = kProbeEmpty, second = kProbeEmpty;
    if (chain.size() == 1 || chain.size() == 2) probe = chain[0];
    if (chain.size() == 2) second = chain[1];
    if (chain.size() > 2) probe = kProbeCrowded;
    // The slots above the mask repeat the buckets from 0 on, so each copy has to change with its
    // bucket. With mask 0, every slot from 0 to kProbeMirror describes bucket 0.
    for (int m = b; m <= t.mask + kProbeMirror; m += t.mask + 1)
      if (t.probe[m] != probe || t.probe_second[m] != second) return "probes do not describe their bucket";
  }
  // With 100000 buckets the mask is 65535, so buckets 65536 to 99999 can never be reached by
  // masking and must stay empty.
  for (int b = t.mask + 1; b < t.nb_buckets; b++)
    if (t.buckets[b].head != kHashNil) return "bucket above the mask in use";
  // Each chained element was already found in the insertion list, so equal sizes mean that both
  // sets are the same.
  if (in_chain.size() != in_use.size()) return "element in use but in no chain";
  // Free elements are linked through the same next field as the chains, so an element can be in
  // only one of the two.
  for (const HashElement *e = At(t, t.free_list); e; e = At(t, e->next)) {
    if (in_use.count(e)) return "element both free and in use";
    if (!in_free.insert(e).second) return "free list cycle";
  }
  if (int(in_free.size() + in_use.size()) != t.nb_elements) return "element lost";
  return "";
}

// Ties the table's storage to a scope, so that it is released even when a failed ASSERT leaves the
// test early.
struct Table {
  HashDiag t;
  Table(int buckets, int elements) : t(initHash(buckets, elements)) {}
  ~Table() { freeHash(&t); }
};

// The mask is the largest power of two not above the bucket count, minus one: 100000 gives 65536 -
// 1 = 65535, and 3 gives 2 - 1 = 1. Zero and negative counts fall back to one bucket with mask 0.
TEST(HashDiag, MaskIsLargestPowerOfTwoBelowBucketCount) {
  const std::pair<int, int> cases[] = {{65536, 65535}, {100000, 65535}, {1, 0}, {2, 1}, {3, 1}, {4, 3}, {0, 0}, {-5, 0}};
  for (auto [buckets, mask] : cases) {
    Table table(buckets, 4);
    EXPECT_EQ(table.t.mask, mask) << buckets;
    EXPECT_GE(table.t.nb_buckets, 1);
  }
}

TEST(HashDiag, UpdateMovesToYoungEndAndChainEnd) {
  Table table(1, 8);  // one bucket: the chain shows the order too
  HashDiag &t = table.t;
  for (int d : {1, 2, 3}) putHashOneDiagValue(&t, d, d * 10);
  EXPECT_EQ(putHashOneDiagValue(&t, 1, 99), 1);
  EXPECT_EQ(AgeOrder(t), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(Chain(t, 0), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(getHashValue(&t, 1), 99);
  EXPECT_EQ(getHashValue(&t, 2), 20);
  EXPECT_EQ(getHashValue(&t, 3), 30);
  // Updating the youngest changes only its value.
  putHashOneDiagValue(&t, 1, 7);
  EXPECT_EQ(AgeOrder(t), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(getHashValue(&t, 1), 7);
  EXPECT_EQ(Breach(t), "");
}

// With mask 3, the diagonals 1, 5, 9 and 13 all fall into bucket 1 and 2 into bucket 2. After 1 is
// updated the age order is 2 5 1, so inserting 9 recycles 2 from another bucket, and inserting 13
// then recycles 5 from the very chain it joins.
TEST(HashDiag, FullPoolRecyclesLeastRecentlyTouched) {
  Table table(4, 3);
  HashDiag &t = table.t;
  for (int d : {1, 2, 5}) putHashOneDiagValue(&t, d, d);  // 1 and 5 share bucket 1
  putHashOneDiagValue(&t, 1, 100);                         // 2 is now the oldest
  putHashOneDiagValue(&t, 9, 9);
  EXPECT_EQ(getHashValue(&t, 2), -1);
  EXPECT_EQ(AgeOrder(t), (std::vector<int>{5, 1, 9}));
  putHashOneDiagValue(&t, 13, 13);  // recycles 5, head of bucket 1
  EXPECT_EQ(existHashDiag(&t, 5), -1);
  EXPECT_EQ(Chain(t, 1), (std::vector<int>{1, 9, 13}));
  EXPECT_EQ(getHashValue(&t, 1), 100);
  EXPECT_EQ(Breach(t), "");
}

// -Helem 0 and 1, -Hsize 0 and 1: one element and one bucket still work.
TEST(HashDiag, SmallestTables) {
  for (auto [buckets, elements] : {std::pair{0, 0}, {1, 1}, {0, 1}, {1, 0}, {1, 2}, {2, 1}}) {
    Table table(buckets, elements);
    HashDiag &t = table.t;
    for (int d = -3; d < 6; d++) {
      putHashOneDiagValue(&t, d, d + 100);
      ASSERT_EQ(getHashValue(&t, d), d + 100);
      ASSERT_EQ(Breach(t), "") << buckets << " " << elements;
      // With a single element each insertion must recycle the previous diagonal. The first one,
      // -3, has no predecessor to look for.
      if (t.nb_elements == 1 && d > -3) {
        ASSERT_EQ(getHashValue(&t, d - 1), -1);
      }
    }
    // The minimum 6 is above every stored diagonal. The whole table empties, because each case has
    // either one bucket or, for {2, 1}, only one element.
    EXPECT_EQ(getHashValueMin(&t, 5, 6), -1);
    EXPECT_EQ(AgeOrder(t), std::vector<int>{});
    EXPECT_EQ(Breach(t), "");
  }
}

TEST(HashDiag, PurgeOfStaleChainHeads) {
  Table table(1, 3);
  HashDiag &t = table.t;
  // A minimum not above any diagonal is a plain lookup.
  for (int d : {10, 20, 30}) putHashOneDiagValue(&t, d, d * 10);
  EXPECT_EQ(getHashValueMin(&t, 20, 10), 200);
  // 40 is absent and nothing lies below -100, so the miss must leave the list as it was.
  EXPECT_EQ(getHashValueMin(&t, 40, -100), -1);
  EXPECT_EQ(AgeOrder(t), (std::vector<int>{10, 20, 30}));
  // The searched diagonal is purged: -1, and 30 stays.
  EXPECT_EQ(getHashValueMin(&t, 20, 25), -1);
  // The purge removes 10, then 20. As 20 is the searched diagonal it returns at once, without
  // going on to 30.
  EXPECT_EQ(AgeOrder(t), std::vector<int>{30});
  EXPECT_EQ(Breach(t), "");
  // Purged elements are free again: two insertions recycle nothing.
  putHashOneDiagValue(&t, 40, 1);
  putHashOneDiagValue(&t, 50, 2);
  EXPECT_EQ(AgeOrder(t), (std::vector<int>{30, 40, 50}));
  // The purge stops at the first head that is not below the minimum.
  EXPECT_EQ(getHashValueMin(&t, 50, 35), 2);
  // Only 30 is below 35; 40 ends the purge and the lookup then finds 50 further down the chain.
  EXPECT_EQ(AgeOrder(t), (std::vector<int>{40, 50}));
  putHashOneDiagValue(&t, 5, 3);  // chain 40 50 5: 5 hides behind 40
  // Only heads are tested against the minimum. 40 is not below 10, so nothing is purged and 5 is
  // found although it is itself below the minimum.
  EXPECT_EQ(getHashValueMin(&t, 5, 10), 3);
  EXPECT_EQ(Breach(t), "");
}

// With mask 1, bucket 0 holds 2 and 4 and bucket 1 holds 3 and 5. The elements 2 and 4 are below
// the minimum 5 too, but stay because the search is for an odd diagonal.
TEST(HashDiag, PurgeTouchesOnlyTheSearchedBucket) {
  Table table(2, 8);
  HashDiag &t = table.t;
  for (int d : {2, 3, 4, 5}) putHashOneDiagValue(&t, d, d);
  EXPECT_EQ(getHashValueMin(&t, 5, 5), 5);  // purges 3 from bucket 1
  EXPECT_EQ(AgeOrder(t), (std::vector<int>{2, 4, 5}));
  EXPECT_EQ(Breach(t), "");
}

TEST(HashDiag, DeleteAndReset) {
  Table table(8, 4);
  HashDiag &t = table.t;
  EXPECT_EQ(delHash(&t, 3), -1);
  putHashOneDiagValue(&t, 3, 30);
  // With mask 7, 11 falls into bucket 3 like the stored 3, so deletion has to compare the diagonal
  // and not just the bucket.
  EXPECT_EQ(delHash(&t, 11), -1);  // same bucket, absent
  EXPECT_EQ(getHashValue(&t, 3), 30);
  EXPECT_EQ(delHash(&t, 3), 1);
  EXPECT_EQ(t.oldest, kHashNil);
  EXPECT_EQ(t.youngest, kHashNil);
  EXPECT_EQ(existHashDiag(&t, 3), -1);

  for (int d : {1, 2, 3, 4}) putHashOneDiagValue(&t, d, d);
  EXPECT_EQ(resetHash(&t), 1);
  for (int d : {1, 2, 3, 4}) EXPECT_EQ(getHashValue(&t, d), -1);
  EXPECT_EQ(Breach(t), "");
  // The whole pool is free again: four new diagonals, none recycled.
  for (int d : {5, 6, 7, 13}) putHashOneDiagValue(&t, d, d);
  EXPECT_EQ(AgeOrder(t), (std::vector<int>{5, 6, 7, 13}));
  EXPECT_EQ(Breach(t), "");
}

// Reference with the same semantics: the insertion list as a std::list.
struct Model {
  // Both are taken from the finished table, not from the requested sizes, so the model follows the
  // table's own rounding and lower limits.
  int capacity, mask;
  std::list<std::pair<int, intptr_t>> age;  // oldest first

  std::list<std::pair<int, intptr_t>>::iterator Find(int d) {
    return std::find_if(age.begin(), age.end(), [d](auto &e) { return e.first == d; });
  }
  // An existing diagonal is removed first, so an update in a full table evicts nothing and only
  // moves the entry to the young end.
  void Put(int d, intptr_t v) {
    auto it = Find(d);
    if (it != age.end())
      age.erase(it);
    else if (int(age.size()) == capacity)
      age.pop_front();
    age.emplace_back(d, v);
  }
  intptr_t Get(int d) {
    auto it = Find(d);
    return it == age.end() ? -1 : it->second;
  }
  intptr_t GetMin(int d, int minimum) {
    // The bucket's chain is the insertion list restricted to the bucket.
    for (;;) {
      auto head = std::find_if(age.begin(), age.end(), [&](auto &e) { return (e.first & mask) == (d & mask); });
      if (head == age.end() || head->first >= minimum) break;
      // The diagonal is saved before the erase, which invalidates the iterator.
      int purged = head->first;
      age.erase(head);
      bool chain_empty =
          std::none_of(age.begin(), age.end(), [&](auto &e) { return (e.first & mask) == (d & mask); });
      if (purged == d || chain_empty) return -1;
    }
    return Get(d);
  }
  int Del(int d) {
    auto it = Find(d);
    if (it == age.end()) return -1;
    age.erase(it);
    return 1;
  }
};

TEST(HashDiag, MatchesReferenceOnRandomOperations) {
  struct Config {
    int buckets, elements, diagonal_range;
  };
  // The sizes aim at different cases: one shared chain, a single element recycled by each new
  // diagonal, a large sparse table, and 40 elements for 30 possible diagonals, where the pool
  // never runs out.
  const Config configs[] = {{8, 16, 60}, {1, 5, 12}, {16, 1, 20}, {65536, 64, 200000}, {5, 40, 30}, {64, 16, 100}};
  for (unsigned seed = 1; seed <= 6; seed++) {
    for (const Config &c : configs) {
      std::mt19937 rng(seed);
      Table table(c.buckets, c.elements);
      HashDiag &t = table.t;
      Model model{t.nb_elements, t.mask, {}};
      for (int step = 0; step < 3000; step++) {
        // The conversion to int comes before the subtraction so that negative diagonals arise: a
        // range of 60 gives -15 to 44.
        int d = int(rng() % c.diagonal_range) - c.diagonal_range / 4;
        int op = rng() % 100;
        if (op < 50) {
          // Values lie between 0 and 999, so a result of -1 can only mean that the diagonal is
          // absent.
          intptr_t v = rng() % 1000;
          ASSERT_EQ(putHashOneDiagValue(&t, d, v), 1);
          model.Put(d, v);
        } else if (op < 65) {
          ASSERT_EQ(getHashValue(&t, d), model.Get(d)) << "seed " << seed << " step " << step;
          ASSERT_EQ(existHashDiag(&t, d), model.Get(d) == -1 ? -1 : 1) << "seed " << seed;
        } else if (op < 85) {
          // The minimum runs from d - 19 to d and never exceeds d, so the searched diagonal itself
          // is not purged here; PurgeOfStaleChainHeads covers that case.
          int minimum = d - int(rng() % 20);
          // The test of the probes may only rule out lookups that find
          // nothing and purge nothing.
          const bool probe_may_answer = HashProbeMayAnswerMin(&t, d, minimum);
          // The probe answer and the order must be taken before the lookup, which may purge
          // elements and so change both.
          const std::vector<int> before = AgeOrder(t);
          const intptr_t expected_value = model.GetMin(d, minimum);
          ASSERT_EQ(getHashValueMin(&t, d, minimum), expected_value) << "seed " << seed << " step " << step;
          if (!probe_may_answer) {
            ASSERT_EQ(expected_value, -1) << "seed " << seed << " step " << step;
            ASSERT_EQ(AgeOrder(t), before) << "seed " << seed << " step " << step;
          }
        } else if (op < 90) {
          // A whole window of probe tests at once gives the tests one by
          // one; the removal test holds whenever the diagonal is stored.
          int minimum = d - int(rng() % 20);
          int count = 1 + int(rng() % kProbeMirror);
          uint64_t plain = HashMayAnswerWindowPlain(&t, d, count, minimum);
          // Whole words are compared, so any bits at or above count have to agree too.
          ASSERT_EQ(HashMayAnswerWindow(&t, d, count, minimum), plain) << "seed " << seed << " step " << step;
          for (int j = 0; j < count; j++)
            ASSERT_EQ((plain >> j) & 1, uint64_t(HashProbeMayAnswerMin(&t, d + j, minimum))) << "seed " << seed;
          ASSERT_TRUE(HashMayHold(&t, d) || model.Get(d) == -1) << "seed " << seed << " step " << step;
        } else if (op < 99) {
          ASSERT_EQ(delHash(&t, d), model.Del(d)) << "seed " << seed << " step " << step;
        } else {
          resetHash(&t);
          model.age.clear();
        }
        std::vector<int> expected;
        for (auto &e : model.age) expected.push_back(e.first);
        ASSERT_EQ(AgeOrder(t), expected) << "seed " << seed << " step " << step << " buckets " << c.buckets;
        // Breach visits every bucket, so the table with 65536 buckets is checked only at every
        // 50th step and the small ones after each step.
        if (step % 50 == 0 || c.buckets < 100) {
          ASSERT_EQ(Breach(t), "") << "seed " << seed << " step " << step;
        }
      }
    }
  }
}

}  // namespace
