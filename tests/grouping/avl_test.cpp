#include "grouping/avl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

using namespace grouping;

namespace {

// Height of the subtree; fails the test on a wrong balance, a balance out
// of -1..+1 or keys out of order (in-order keys are appended to keys).
int CheckSubtree(const avl_node *n, std::vector<int> *keys) {
  if (!n) return 0;
  const int left = CheckSubtree(n->link[0], keys);
  keys->push_back(n->avl_data.dist);
  const int right = CheckSubtree(n->link[1], keys);
  EXPECT_EQ(n->avl_balance, right - left) << "at key " << n->avl_data.dist;
  EXPECT_GE(n->avl_balance, -1);
  EXPECT_LE(n->avl_balance, 1);
  return 1 + std::max(left, right);
}

std::vector<int> CheckTree(const avl_tree *tree) {
  std::vector<int> keys;
  CheckSubtree(tree->root, &keys);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "duplicate key";
  return keys;
}

avl_tree *NewTree() { return static_cast<avl_tree *>(calloc(1, sizeof(avl_tree))); }

void Delete(avl_tree *tree, int key) {
  ASSERT_NE(avl_search(tree, key), nullptr) << key;
  avl_delete_rebalancing(tree);
  EXPECT_EQ(tree->found, nullptr);
}

void FreeTree(avl_tree *tree) {
  while (tree->root) Delete(tree, tree->root->avl_data.dist);
  free(tree);
}

TEST(AvlTree, RandomInsertDeleteKeepsInvariantsAndPayloadAddresses) {
  for (unsigned seed : {1u, 2u, 3u, 20240601u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> key_of(-3000, 3000);
    avl_tree *tree = NewTree();
    std::map<int, avl_data *> live;
    for (int step = 0; step < 20000; step++) {
      const int key = key_of(rng);
      if (rng() % 3 != 0) {
        avl_data *d = avl_insert(tree, key);
        ASSERT_EQ(d->dist, key);
        auto it = live.find(key);
        if (it == live.end())
          live[key] = d;
        else
          ASSERT_EQ(it->second, d) << "existing key must return its payload";
      } else if (!live.empty()) {
        auto it = live.lower_bound(key);
        if (it == live.end()) it = live.begin();
        ASSERT_EQ(avl_search(tree, it->first), it->second);
        avl_delete_rebalancing(tree);
        live.erase(it);
      }
      if (step % 500 == 0) {
        std::vector<int> keys = CheckTree(tree);
        ASSERT_EQ(keys.size(), live.size());
        for (const auto &kv : live) ASSERT_EQ(avl_search(tree, kv.first), kv.second) << kv.first;
      }
    }
    std::vector<int> keys = CheckTree(tree);
    ASSERT_EQ(keys.size(), live.size());
    FreeTree(tree);
  }
}

TEST(AvlTree, IncreasingKeysStayBalanced) {
  avl_tree *tree = NewTree();
  for (int key = 0; key < 5000; key++) avl_insert(tree, key);
  std::vector<int> keys = CheckTree(tree);
  ASSERT_EQ(keys.size(), 5000u);
  EXPECT_EQ(keys.front(), 0);
  EXPECT_EQ(keys.back(), 4999);
  // Then delete every other key, from the top, and check again.
  for (int key = 4999; key >= 0; key -= 2) Delete(tree, key);
  keys = CheckTree(tree);
  EXPECT_EQ(keys.size(), 2500u);
  FreeTree(tree);
}

TEST(AvlTree, FindNeighbourRules) {
  avl_tree *tree = NewTree();
  EXPECT_EQ(avl_find(tree, 5), nullptr);
  for (int key : {10, 20, 30}) avl_insert(tree, key);
  struct Case {
    int key, expected;
  } cases[] = {
      {20, 20},  // present
      {-7, 10},  // below every key: the smallest
      {99, 30},  // above every key: the largest
      {19, 10},  // between: the smaller neighbour although 20 is closer
      {11, 10},
      {29, 20},
  };
  for (const Case &c : cases) {
    const avl_data *d = avl_find(tree, c.key);
    ASSERT_NE(d, nullptr) << c.key;
    EXPECT_EQ(d->dist, c.expected) << c.key;
  }
  FreeTree(tree);
}

TEST(AvlTree, InsertOfPresentKeyChangesNothing) {
  avl_tree *tree = NewTree();
  avl_data *d = avl_insert(tree, 4);
  d->next = d;  // a caller's mark
  avl_insert(tree, 2);
  EXPECT_EQ(avl_insert(tree, 4), d);
  EXPECT_EQ(d->next, d);
  EXPECT_EQ(d->queue, nullptr);
  CheckTree(tree);
  d->next = nullptr;
  FreeTree(tree);
}

TEST(AvlTree, DeleteRootOfOneNodeTree) {
  avl_tree *tree = NewTree();
  avl_insert(tree, 7);
  Delete(tree, 7);
  EXPECT_EQ(tree->root, nullptr);
  EXPECT_EQ(avl_find(tree, 7), nullptr);
  free(tree);
}

TEST(AvlTree, DeleteNodeWithTwoChildrenKeepsOtherPayloads) {
  for (int victim : {50, 25, 75}) {
    SCOPED_TRACE(victim);
    avl_tree *tree = NewTree();
    std::map<int, avl_data *> live;
    for (int key : {50, 25, 75, 10, 30, 60, 90, 27, 65}) live[key] = avl_insert(tree, key);
    Delete(tree, victim);
    live.erase(victim);
    CheckTree(tree);
    for (const auto &kv : live) EXPECT_EQ(avl_search(tree, kv.first), kv.second);
    EXPECT_EQ(avl_search(tree, victim), nullptr);
    FreeTree(tree);
  }
}

TEST(AvlTree, DeleteRemovesNodeOfLastSearchDespiteFinds) {
  avl_tree *tree = NewTree();
  for (int key = 1; key <= 15; key++) avl_insert(tree, key);
  ASSERT_NE(avl_search(tree, 6), nullptr);
  avl_find(tree, 1);
  avl_find(tree, 14);
  avl_find(tree, 100);
  avl_delete_rebalancing(tree);
  std::vector<int> keys = CheckTree(tree);
  std::vector<int> expected;
  for (int key = 1; key <= 15; key++)
    if (key != 6) expected.push_back(key);
  EXPECT_EQ(keys, expected);
  // A delete without a successful search removes nothing.
  EXPECT_EQ(avl_search(tree, 6), nullptr);
  avl_delete_rebalancing(tree);
  EXPECT_EQ(CheckTree(tree).size(), 14u);
  FreeTree(tree);
}

TEST(AvlTreeDeathTest, FailedAssertionLayout) {
  EXPECT_DEATH(FailedAssertion("avl.cpp", 42, "x != NULL"), "^avl.cpp:42: failed assertion `x != NULL'\n");
}

// The checks themselves, fired on trees corrupted by hand: the condition is
// reported as written in the source (NULL, not what the macro expands to).
TEST(AvlTreeDeathTest, ChecksReportTheirConditionText) {
  // A root that claims a right subtree it does not have: deleting its only
  // (left) child makes it +2 with no right child.
  avl_tree *tree = NewTree();
  avl_insert(tree, 10);
  avl_insert(tree, 5);
  tree->root->avl_balance = +1;
  ASSERT_NE(avl_search(tree, 5), nullptr);
  EXPECT_DEATH(avl_delete_rebalancing(tree), "^avl.cpp:[0-9]+: failed assertion `x != NULL'\n$");
  // A found node with an empty path.
  tree->k = 0;
  EXPECT_DEATH(avl_delete_rebalancing(tree), "^avl.cpp:[0-9]+: failed assertion `tree->k > 0'\n$");
  tree->root->avl_balance = -1;
  FreeTree(tree);
}

}  // namespace
