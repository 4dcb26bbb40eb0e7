// AVL tree of the grouping sweep, keyed by an alignment's end diagonal
// (query end minus subject end). The payload is embedded in its node and
// keeps its address for the node's whole life: deletion relinks nodes and
// never copies payloads, so callers may hold payload references across other
// insertions and deletions. Deletion is two steps: avl_search records the
// path to a node, avl_delete_rebalancing removes that node using the path.
// The path lives in the tree record, so search and delete allocate nothing.
#ifndef QARN_GROUPING_AVL_H
#define QARN_GROUPING_AVL_H

#include <cstdint>

namespace grouping {

struct queue;

constexpr int AVL_MAX_HEIGHT = 256;

// Payload of one diagonal.
struct avl_data {
  int dist;               // key: end diagonal, query end minus subject end
  struct queue *queue;    // MAs of the window ending on this diagonal
  avl_data *next;         // payload with the next smaller key
  avl_data *prev;         // payload with the next larger key
};

struct avl_node {
  signed char avl_balance;          // right height minus left height
  avl_node *link[2];                // [0] smaller keys, [1] larger keys
  struct avl_data avl_data;         // embedded payload
};

struct avl_tree {
  avl_node *root;                   // null when empty
  int k;                            // used entries of path and dirs
  avl_node *path[AVL_MAX_HEIGHT];   // ancestors of the last node reached; [0] null = root link
  uint8_t dirs[AVL_MAX_HEIGHT];     // side taken below each path entry: 0 left, 1 right
  avl_node *found;                  // node of the last successful avl_search
};

// Payload with that key, adding a node (balance 0, null queue) when absent.
avl_data *avl_insert(avl_tree *tree, int key);

// Payload with that key, else the largest smaller key, else the smallest
// larger key; null for an empty tree. Records no path.
avl_data *avl_find(const avl_tree *tree, int key);

// Payload with that key or null; records the path and, on success, `found`.
avl_data *avl_search(avl_tree *tree, int key);

// Removes the node of the preceding successful avl_search and rebalances.
avl_tree *avl_delete_rebalancing(avl_tree *tree);

// Writes "unit:line: failed assertion `condition'" and aborts.
[[noreturn]] void FailedAssertion(const char *unit, unsigned line, const char *condition);

// Each unit wraps this in its own one-argument macro that passes #condition
// itself: stringized here, the condition would arrive macro-expanded
// (NULL spelled as the compiler's null token).
#define QARN_CHECK(unit, condition, text) \
  ((condition) ? (void)0 : FailedAssertion(unit, __LINE__, text))

}  // namespace grouping

#endif
