/*
 * Tests a queue of MAs sorted by subject end, the ranked four-slot tables that link queue elements
 * as producers and customers, and new_data, which gives a tree payload its one-element queue and
 * splices it into a chain ordered by key. Queue elements are heap blocks that the caller frees
 * after a pop or extract, while the MAs stay with the test. A link is stored twice, in the
 * producer's customer table and in the customer's producer table, so an eviction on one side must
 * also remove the other.
 */
#include "grouping/list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "assembly/tuple.h"
#include "grouping/avl.h"

using namespace grouping;

namespace {

MA MakeMA(int subject_end) {
  MA m = {};
  m.subject_end = subject_end;
  return m;
}

// Follows next only, so the tests check prev and tail separately.
std::vector<const MA *> Order(const queue &q) {
  std::vector<const MA *> out;
  for (const list_MA *e = q.head; e; e = e->next) out.push_back(e->ma);
  return out;
}

TEST(Queue, PushSortsBySubjectEndStablyAndPopsInOrder) {
  MA a = MakeMA(5), b = MakeMA(3), c = MakeMA(5), d = MakeMA(9);
  queue q = {};
  list_MA marker = {};
  list_MA *w = &marker;
  list_MA *ea = queue_push_and_sort_MA(&q, &a, w);
  EXPECT_EQ(ea->sweep_elem, w);
  // A plain push attaches no tables; an element that is to be linked needs them set afterwards.
  EXPECT_EQ(ea->customer, nullptr);
  EXPECT_EQ(ea->producer, nullptr);
  queue_push_and_sort_MA(&q, &b, nullptr);
  queue_push_and_sort_MA(&q, &c, nullptr);
  queue_push_and_sort_MA(&q, &d, nullptr);
  // Subject ends 5, 3, 5, 9 become 3, 5, 5, 9; a stays before c because it was pushed first.
  EXPECT_EQ(Order(q), (std::vector<const MA *>{&b, &a, &c, &d}));
  EXPECT_EQ(q.tail->ma, &d);
  EXPECT_EQ(q.head->prev, nullptr);
  for (const MA *expected : {&b, &a, &c, &d}) {
    list_MA *e = queue_pop_MA(&q);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ma, expected);
    EXPECT_EQ(e->next, nullptr);
    free(e);
  }
  EXPECT_EQ(queue_pop_MA(&q), nullptr);
  EXPECT_EQ(q.head, nullptr);
  EXPECT_EQ(q.tail, nullptr);
}

TEST(Queue, ExtractOnlyElementAndMissingMA) {
  MA a = MakeMA(1), b = MakeMA(2);
  queue q = {};
  list_MA *e = queue_push_and_sort_MA(&q, &a, nullptr);
  EXPECT_EQ(queue_extract_MA(&q, &a), e);
  EXPECT_EQ(q.head, nullptr);
  EXPECT_EQ(q.tail, nullptr);
  free(e);

  queue_push_and_sort_MA(&q, &a, nullptr);
  testing::internal::CaptureStderr();
  // A miss returns null with a warning and leaves the queue as it was.
  EXPECT_EQ(queue_extract_MA(&q, &b), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "* Warning : \"queue_extract_MA() : missing MA in the queue\" \n");
  EXPECT_EQ(Order(q), (std::vector<const MA *>{&a}));
  free(queue_pop_MA(&q));
}

TEST(Queue, ExtractFromMiddleRelinksNeighbours) {
  MA a = MakeMA(1), b = MakeMA(2), c = MakeMA(3);
  queue q = {};
  for (MA *m : {&a, &b, &c}) queue_push_and_sort_MA(&q, m, nullptr);
  free(queue_extract_MA(&q, &b));
  EXPECT_EQ(Order(q), (std::vector<const MA *>{&a, &c}));
  // Order has checked the forward link across the gap; this checks the backward one.
  EXPECT_EQ(q.tail->prev, q.head);
  free(queue_extract_MA(&q, &c));
  EXPECT_EQ(q.tail, q.head);
  EXPECT_EQ(q.head->next, nullptr);
  free(queue_pop_MA(&q));
}

// Diagonal-queue elements with their two tables, for the table tests.
struct Elements {
  std::vector<list_MA *> e;
  explicit Elements(int n) {
    for (int i = 0; i < n; i++) {
      list_MA *x = static_cast<list_MA *>(calloc(1, sizeof(list_MA)));
      x->customer = NewTableMA("customer", "test");
      x->producer = NewTableMA("producer", "test");
      e.push_back(x);
    }
  }
  ~Elements() {
    for (list_MA *x : e) FreeListMA(x);
  }
  list_MA *operator[](int i) const { return e[i]; }
};

// Links producer p to customer c with score s on both sides.
void Link(list_MA *p, list_MA *c, int s) {
  // The last argument is the table's owner. On eviction it tells which of the evicted element's
  // tables holds the reverse link.
  ASSERT_EQ(table_MA_insert(p->customer, c, s, p), 1);
  ASSERT_EQ(table_MA_insert(c->producer, p, s, c), 1);
}

bool Holds(const table_MA *t, const list_MA *x) {
  // Stops at nb_entries, so vacated slots do not count as links.
  for (int i = 0; i < t->nb_entries; i++)
    if (t->entry[i] == x) return true;
  return false;
}

TEST(TableMA, RankingTiesAndEvictionInCustomerTable) {
  Elements el(7);
  list_MA *owner = el[0];
  // Entries 1..4 with scores 10, 20, 20, 5, linked both ways.
  const int scores[] = {10, 20, 20, 5};
  for (int i = 0; i < 4; i++) Link(owner, el[i + 1], scores[i]);
  const table_MA *t = owner->customer;
  EXPECT_EQ(t->nb_entries, 4);
  const list_MA *order[] = {el[2], el[3], el[1], el[4]};
  const int ranked[] = {20, 20, 10, 5};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(t->entry[i], order[i]) << i;
    EXPECT_EQ(t->score[i], ranked[i]) << i;
  }
  // Equal to the weakest: refused, nothing changes.
  EXPECT_EQ(table_MA_insert(owner->customer, el[5], 5, owner), 0);
  EXPECT_EQ(t->entry[3], el[4]);
  // Stronger than the weakest: the 5 is evicted and loses its producer link.
  ASSERT_TRUE(Holds(el[4]->producer, owner));
  EXPECT_EQ(table_MA_insert(owner->customer, el[6], 6, owner), 1);
  EXPECT_EQ(t->entry[3], el[6]);
  EXPECT_EQ(t->score[3], 6);
  EXPECT_FALSE(Holds(el[4]->producer, owner));
  // The owner was el[4]'s only producer, so removing the reverse link empties that table.
  EXPECT_EQ(el[4]->producer->nb_entries, 0);
  // Unaffected links stay symmetric.
  for (int i : {1, 2, 3}) EXPECT_TRUE(Holds(el[i]->producer, owner));
}

TEST(TableMA, EvictionFromProducerTableAndForeignTable) {
  Elements el(6);
  list_MA *owner = el[0];
  for (int i = 1; i <= 4; i++) Link(el[i], owner, 10 * i);  // el[1] weakest (10)
  // The table is full with 40, 30, 20, 10. Since 15 beats 10, el[1] goes and its customer table
  // must drop the owner.
  EXPECT_EQ(table_MA_insert(owner->producer, el[5], 15, owner), 1);
  EXPECT_FALSE(Holds(el[1]->customer, owner));
  EXPECT_EQ(owner->producer->entry[3], el[5]);  // 40, 30, 20, 15

  // A table that is neither of the owner's: warning, no reverse removal.
  table_MA foreign;
  table_MA_init(&foreign);
  for (int i = 1; i <= 4; i++) table_MA_insert(&foreign, el[i], i, owner);
  testing::internal::CaptureStderr();
  // Score 9 evicts el[1] with score 1. The insertion still succeeds and returns 1, although the
  // reverse side cannot be determined.
  EXPECT_EQ(table_MA_insert(&foreign, el[5], 9, owner), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "* Warning : \"table_MA_insert() : missing l in concurrent list\" \n");
  EXPECT_EQ(foreign.entry[0], el[5]);
}

TEST(TableMA, DeleteMiddleSlotAndMissingElement) {
  Elements el(5);
  table_MA t;
  table_MA_init(&t);
  for (int i = 1; i <= 4; i++) table_MA_insert(&t, el[i], 50 - i, el[0]);  // 49, 48, 47, 46
  // Removing 48 moves 47 and 46 up one slot each, and the vacated last slot is reset to null and
  // 0.
  EXPECT_EQ(table_MA_delete(&t, el[2]), 1);
  EXPECT_EQ(t.nb_entries, 3);
  EXPECT_EQ(t.entry[0], el[1]);
  EXPECT_EQ(t.entry[1], el[3]);
  EXPECT_EQ(t.entry[2], el[4]);
  EXPECT_EQ(t.score[1], 47);
  EXPECT_EQ(t.score[2], 46);
  EXPECT_EQ(t.entry[3], nullptr);
  EXPECT_EQ(t.score[3], 0);

  testing::internal::CaptureStderr();
  // The result is 1 for a missing element too, so only the warning tells the two outcomes apart.
  EXPECT_EQ(table_MA_delete(&t, el[2]), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "* Warning : \"table_MA_delete() element not found\" \n");
  EXPECT_EQ(t.nb_entries, 3);
}

TEST(TableMA, ReplaceKeepsScoreAndRank) {
  Elements el(4);
  table_MA t;
  table_MA_init(&t);
  table_MA_insert(&t, el[1], 30, el[0]);
  table_MA_insert(&t, el[2], 20, el[0]);
  // The new element takes over slot 1 with its score of 20; nothing is ranked again.
  EXPECT_EQ(table_MA_replace(&t, el[2], el[3]), 1);
  EXPECT_EQ(t.entry[1], el[3]);
  EXPECT_EQ(t.score[1], 20);
  EXPECT_EQ(table_MA_replace(&t, el[2], el[3]), 0);
}

// Payload chain through next (smaller keys) and prev (larger keys).
struct Diagonals {
  avl_tree *tree = static_cast<avl_tree *>(calloc(1, sizeof(avl_tree)));
  std::vector<MA> mas;
  std::vector<list_MA> window;
  Diagonals() {
    // The tree's queues keep pointers into both vectors, so these must not reallocate: at most 16
    // Add calls per fixture.
    mas.reserve(16);
    window.reserve(16);
  }
  list_MA *Add(int key) {
    mas.push_back(MA{});
    // Query end minus subject end gives the diagonal, here (key + 100) - 100 = key.
    mas.back().query_end = key + 100;
    mas.back().subject_end = 100;
    window.push_back(list_MA{});
    window.back().ma = &mas.back();
    // The lookup must precede the insertion, or it would find the new key itself. The neighbour is
    // the next smaller key, or the smallest key if all are larger: adding -5 to a tree holding 10
    // yields 10. It is null in an empty tree.
    avl_data *near = avl_find(tree, key);
    avl_data *payload = avl_insert(tree, key);
    return new_data(payload, near, &window.back());
  }
  void Remove(int key) {
    // This search also selects the node that avl_delete_rebalancing removes below, so no other
    // search may come between them.
    avl_data *p = avl_search(tree, key);
    ASSERT_NE(p, nullptr);
    FreeListMA(queue_pop_MA(p->queue));
    // Unlinks the payload from its neighbours while the node still exists; p stays readable until
    // the tree deletion.
    free_data(p);
    EXPECT_EQ(p->next, nullptr);
    EXPECT_EQ(p->prev, nullptr);
    avl_delete_rebalancing(tree);
  }
  std::vector<int> Descending() {
    std::vector<int> keys;
    // A key above all others makes avl_find return the largest one, the head of the chain.
    avl_data *top = avl_find(tree, 1 << 30);
    for (avl_data *p = top; p; p = p->next) {
      if (p->next) {
        EXPECT_EQ(p->next->prev, p);
      }
      keys.push_back(p->dist);
    }
    return keys;
  }
  ~Diagonals() {
    while (tree->root) Remove(tree->root->avl_data.dist);
    free(tree);
  }
};

TEST(NewData, BuildsQueueAndSplicesPayloadAmongNeighbours) {
  EXPECT_EQ(new_data(nullptr, nullptr, nullptr), nullptr);
  Diagonals d;
  list_MA *first = d.Add(10);
  EXPECT_EQ(first->sweep_elem, &d.window[0]);
  EXPECT_EQ(first->ma, &d.mas[0]);
  EXPECT_EQ(first->next, nullptr);
  EXPECT_EQ(first->prev, nullptr);
  ASSERT_NE(first->customer, nullptr);
  EXPECT_EQ(first->customer->nb_entries, 0);
  EXPECT_EQ(first->producer->nb_entries, 0);
  avl_data *p10 = avl_find(d.tree, 10);
  EXPECT_EQ(p10->queue->head, first);
  EXPECT_EQ(p10->queue->tail, first);
  EXPECT_EQ(p10->next, nullptr);
  EXPECT_EQ(p10->prev, nullptr);

  d.Add(-5);  // the smallest so far: the old smallest points to it through next
  EXPECT_EQ(p10->next, avl_find(d.tree, -5));
  d.Add(30);
  // The neighbour found is 10, whose prev is 30, so the splice has to update both.
  d.Add(20);  // between 10 and 30
  EXPECT_EQ(d.Descending(), (std::vector<int>{30, 20, 10, -5}));
  // The removals cover the middle of the chain, then its small end, then its large end.
  d.Remove(20);
  EXPECT_EQ(d.Descending(), (std::vector<int>{30, 10, -5}));
  d.Remove(-5);
  EXPECT_EQ(d.Descending(), (std::vector<int>{30, 10}));
  d.Remove(30);
  EXPECT_EQ(d.Descending(), (std::vector<int>{10}));
}

}  // namespace
