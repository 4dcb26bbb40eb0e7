#include "grouping/avl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/fatal.h"
#include "stats/util.h"

namespace grouping {

#define AVL_CHECK(condition) QARN_CHECK("avl.cpp", condition, #condition)

void FailedAssertion(const char *unit, unsigned line, const char *condition) {
  Fatal(QARN_STATUS_ABORT, "%s:%u: failed assertion `%s'\n", unit, line, condition);
}

// Status 255, which is what a process ending with -1 reports.
[[noreturn]] static void HeightExceeded(const char *message) { Fatal(255, "%s", message); }

// The link that holds path entry i's child on the recorded side (entry 0:
// the root reference itself).
static avl_node **PathLink(avl_tree *tree, int i) {
  avl_node *parent = tree->path[i];
  return parent ? &parent->link[tree->dirs[i]] : &tree->root;
}

static avl_node *NewNode(int key) {
  avl_node *n = CallocArray<avl_node>(1, "n", "\"new_avl_node\"");
  n->avl_data.dist = key;
  return n;
}

// Double rotation of y (heavy on side) through its child x and grandchild
// w = x->link[!side]; sign is +1 for side 1, -1 for side 0. Returns w, the
// new root of the subtree.
static avl_node *DoubleRotation(avl_node *y, avl_node *x, int side, int sign) {
  avl_node *w = x->link[!side];
  x->link[!side] = w->link[side];
  w->link[side] = x;
  y->link[side] = w->link[!side];
  w->link[!side] = y;
  if (w->avl_balance == sign) {
    x->avl_balance = 0;
    y->avl_balance = -sign;
  } else if (w->avl_balance == 0) {
    x->avl_balance = y->avl_balance = 0;
  } else {
    x->avl_balance = sign;
    y->avl_balance = 0;
  }
  w->avl_balance = 0;
  return w;
}

// Rebalances y whose balance reached -2 (side 0) or +2 (side 1) during an
// insertion; returns the new root of the subtree.
static avl_node *InsertRotation(avl_node *y, int side) {
  const int sign = side ? +1 : -1;
  avl_node *x = y->link[side];
  if (x->avl_balance == sign) {
    y->link[side] = x->link[!side];
    x->link[!side] = y;
    x->avl_balance = y->avl_balance = 0;
    return x;
  }
  if (side == 0)
    AVL_CHECK(x->avl_balance == +1);
  else
    AVL_CHECK(x->avl_balance == -1);
  return DoubleRotation(y, x, side, sign);
}

avl_data *avl_insert(avl_tree *tree, int key) {
  tree->path[0] = nullptr;
  tree->k = 0;
  avl_node *y = tree->root;    // deepest node with a non-zero balance
  avl_node *z = nullptr;       // its parent (null: y is the root)
  avl_node *q = nullptr;       // parent of p
  int dir = 0;
  for (avl_node *p = tree->root; p != nullptr; q = p, p = p->link[dir]) {
    if (key == p->avl_data.dist) return &p->avl_data;
    if (p->avl_balance != 0) {
      z = q;
      y = p;
      tree->k = 0;
    }
    if (tree->k >= AVL_MAX_HEIGHT - 1) HeightExceeded("ERROR, Maximum tree heigh exceeded\n");
    dir = key > p->avl_data.dist;
    tree->dirs[tree->k++] = uint8_t(dir);
  }
  avl_node *n = NewNode(key);
  if (q == nullptr) {
    tree->root = n;
    return &n->avl_data;
  }
  q->link[dir] = n;

  int i = 0;
  for (avl_node *p = y; p != n; p = p->link[tree->dirs[i++]])
    p->avl_balance += tree->dirs[i] ? 1 : -1;

  if (y->avl_balance == -2 || y->avl_balance == +2) {
    avl_node *top = InsertRotation(y, y->avl_balance > 0);
    if (z == nullptr)
      tree->root = top;
    else
      z->link[y != z->link[0]] = top;
  }
  return &n->avl_data;
}

avl_data *avl_find(const avl_tree *tree, int key) {
  avl_node *below = nullptr;  // last node left by its right side
  avl_node *above = nullptr;  // last node left by its left side
  for (avl_node *p = tree->root; p != nullptr;) {
    if (key == p->avl_data.dist) return &p->avl_data;
    if (key > p->avl_data.dist) {
      below = p;
      p = p->link[1];
    } else {
      above = p;
      p = p->link[0];
    }
  }
  if (below) return &below->avl_data;
  return above ? &above->avl_data : nullptr;
}

avl_data *avl_search(avl_tree *tree, int key) {
  tree->path[0] = nullptr;
  tree->dirs[0] = 0;
  tree->k = 1;
  for (avl_node *p = tree->root; p != nullptr;) {
    if (key == p->avl_data.dist) {
      tree->found = p;
      return &p->avl_data;
    }
    if (tree->k >= AVL_MAX_HEIGHT) HeightExceeded("ERROR, Maximum tree heigh exceeded");
    const int dir = key > p->avl_data.dist;
    tree->path[tree->k] = p;
    tree->dirs[tree->k] = uint8_t(dir);
    tree->k++;
    p = p->link[dir];
  }
  tree->found = nullptr;
  return nullptr;
}

static void PushPath(avl_tree *tree, int *k, avl_node *node, int dir) {
  if (*k >= AVL_MAX_HEIGHT) HeightExceeded("ERROR, Maximum tree heigh exceeded");
  tree->path[*k] = node;
  tree->dirs[*k] = uint8_t(dir);
  (*k)++;
}

// Takes p out of the tree (p is below path entry k-1) and puts its
// replacement on the path; returns the new path length.
static int UnlinkFoundNode(avl_tree *tree, avl_node *p, int k) {
  avl_node **parent_link = PathLink(tree, k - 1);
  avl_node *r = p->link[1];
  if (r == nullptr) {
    *parent_link = p->link[0];
    return k;
  }
  if (r->link[0] == nullptr) {
    r->link[0] = p->link[0];
    r->avl_balance = p->avl_balance;
    *parent_link = r;
    PushPath(tree, &k, r, 1);
    return k;
  }
  const int j = k;
  PushPath(tree, &k, nullptr, 1);  // slot of the successor, filled below
  avl_node *s;
  for (;;) {
    PushPath(tree, &k, r, 0);
    s = r->link[0];
    if (s->link[0] == nullptr) break;
    r = s;
  }
  r->link[0] = s->link[1];
  s->link[0] = p->link[0];
  s->link[1] = p->link[1];
  s->avl_balance = p->avl_balance;
  *parent_link = s;
  tree->path[j] = s;
  tree->dirs[j] = 1;
  return k;
}

// After a deletion below path entry k (on side dirs[k]), restores the
// balance of y = path[k]; returns 1 when the subtree kept its height.
static int DeleteRebalanceStep(avl_tree *tree, int k) {
  avl_node *y = tree->path[k];
  const int side = tree->dirs[k];     // side that became shorter
  const int heavy = !side;
  const int sign = heavy ? +1 : -1;   // balance sign of the heavy side
  y->avl_balance += sign;
  if (y->avl_balance == sign) return 1;
  if (y->avl_balance == 0) return 0;
  avl_node *x = y->link[heavy];
  AVL_CHECK(x != NULL);
  avl_node **parent_link = PathLink(tree, k - 1);
  if (x->avl_balance == -sign) {
    *parent_link = DoubleRotation(y, x, heavy, sign);
    return 0;
  }
  y->link[heavy] = x->link[!heavy];
  x->link[!heavy] = y;
  *parent_link = x;
  if (x->avl_balance == 0) {
    x->avl_balance = -sign;
    y->avl_balance = sign;
    return 1;
  }
  x->avl_balance = y->avl_balance = 0;
  return 0;
}

avl_tree *avl_delete_rebalancing(avl_tree *tree) {
  avl_node *p = tree->found;
  if (p == nullptr) return tree;
  AVL_CHECK(tree->k > 0);
  int k = UnlinkFoundNode(tree, p, tree->k);
  memset(p, 0, sizeof *p);
  free(p);
  tree->found = nullptr;
  while (--k > 0)
    if (DeleteRebalanceStep(tree, k)) break;
  tree->k = 0;
  return tree;
}

}  // namespace grouping
