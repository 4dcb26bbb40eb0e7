#include "grouping/regroup.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "assembly/tuple.h"
#include "driver/fatal.h"
#include "driver/global_var.h"
#include "driver/job.h"
#include "grouping/avl.h"
#include "grouping/list.h"
#include "stats/util.h"

namespace grouping {

#define REGROUP_CHECK(condition) QARN_CHECK("regroup.cpp", condition, #condition)

static const int64_t MAX_GAP_PRODUCT = 0x400000;

static int ClampToInt(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}

static int EndDiagonal(const MA *m) { return m->query_end - m->subject_end; }
static int64_t StartDiagonal(const MA *m) { return int64_t(m->query_start) - m->subject_start; }

// Finds the diagonal of ma and takes its element out of that diagonal's
// queue (known: the element when the caller holds it, else searched from the
// head); removes the diagonal when its queue empties.
static list_MA *TakeDiagonalElement(sweep *sw, MA *ma, list_MA *known) {
  avl_tree *tree = sw->tree;
  REGROUP_CHECK(tree != NULL && ma != NULL);
  avl_data *payload = avl_search(tree, EndDiagonal(ma));
  if (!payload) {
    WriteWarning("\"rb_q_delete() searched element not found : data empty\"");
    return nullptr;
  }
  list_MA *elem = known ? queue_unlink_MA(payload->queue, known) : queue_extract_MA(payload->queue, ma);
  if (payload->queue->head == nullptr) {
    free_data(payload);
    avl_delete_rebalancing(tree);
  }
  return elem;
}

// Puts ma into the window queue and into its end diagonal's queue; returns
// the diagonal element, which has no tables yet when the diagonal existed.
static list_MA *EnterWindow(sweep *sw, MA *ma, bool *new_tables) {
  list_MA *w = queue_push_and_sort_MA(sw->window_queue, ma, nullptr);
  const int key = EndDiagonal(ma);
  avl_data *near = avl_find(sw->tree, key);
  avl_data *payload = avl_insert(sw->tree, key);
  if (payload->queue) {
    *new_tables = false;
    return queue_push_and_sort_MA(payload->queue, ma, w);
  }
  *new_tables = true;
  return new_data(payload, near, w);
}

// ---- link search ----

// Offers the links from the producers of one diagonal queue to d.
static void LinkFromDiagonal(list_MA *d, const avl_data *cur, FeatureAssemble *job) {
  const MA *c = d->ma;
  const int64_t open = gp_cost_gap_opened, ext = gp_cost_gap_continued;
  const int64_t dc = StartDiagonal(c);
  for (list_MA *x = cur->queue->tail; x; x = x->prev) {
    const MA *p = x->ma;
    if (int64_t(p->subject_end) + p->blastscore <= c->subject_start) break;
    job->nb_postprocessed_grouping_tests++;
    if (p == c || c->query_start < p->query_end || c->subject_start < p->subject_end) continue;
    const int64_t subject_gap = int64_t(c->subject_start) - p->subject_end;
    const int64_t query_gap = int64_t(c->query_start) - p->query_end;
    if ((subject_gap + 1) * (query_gap + 1) > MAX_GAP_PRODUCT) continue;
    const int64_t shift = dc > cur->dist ? dc - cur->dist : cur->dist - dc;
    const int64_t s = int64_t(p->blastscore) + c->blastscore - open - (shift - 1) * ext - subject_gap;
    if (s <= p->blastscore || s <= c->blastscore) continue;
    const int score = ClampToInt(s);
    if (table_MA_insert(x->customer, d, score, x) && !table_MA_insert(d->producer, x, score, d))
      table_MA_delete(x->customer, d);
  }
}

int regroup(list_MA *d, FeatureAssemble *job, sweep *sw) {
  const MA *c = d->ma;
  const int64_t open = gp_cost_gap_opened, ext = gp_cost_gap_continued;
  const int64_t dc = StartDiagonal(c);
  // Without a gap extension cost the diagonal bound is unlimited: every
  // diagonal of the window is searched.
  int64_t lowest = INT64_MIN, highest = INT64_MAX;
  if (ext > 0) {
    const int64_t b = c->blastscore / ext + open / ext;
    lowest = dc - b - 1;
    highest = dc + b + 1;
  }
  avl_data *own = avl_find(sw->tree, EndDiagonal(c));
  avl_data *down = own, *up = own ? own->prev : nullptr, *cur = own;
  while (cur) {
    LinkFromDiagonal(d, cur, job);
    if (cur == down)
      down = down->next;
    else
      up = up->prev;
    if (down && down->dist < lowest) down = nullptr;
    if (up && up->dist > highest) up = nullptr;
    if (down && up)
      cur = (up->dist - dc >= dc - down->dist) ? down : up;
    else
      cur = down ? down : up;
  }
  return 0;
}

// ---- leaving the window ----

// Unlinks elem from the tables of its customers and producers, then
// releases it: nothing names a released element.
static void LeaveAlone(list_MA *elem) {
  const table_MA *customers = elem->customer;
  for (int i = 0; i < customers->nb_entries; i++) table_MA_delete(customers->entry[i]->producer, elem);
  const table_MA *producers = elem->producer;
  for (int i = 0; i < producers->nb_entries; i++) table_MA_delete(producers->entry[i]->customer, elem);
  FreeListMA(elem);
}

// Score of L after absorbing T.
static int MergedScore(const MA *l, const MA *t) {
  const int64_t open = gp_cost_gap_opened, ext = gp_cost_gap_continued;
  const int64_t shift = int64_t(EndDiagonal(t)) - StartDiagonal(l);
  const int64_t c = open + ((shift < 0 ? -shift : shift) - 1) * ext;
  int64_t h;
  if (t->subject_start >= l->subject_end)
    h = int64_t(t->blastscore) - (int64_t(t->subject_start) - l->subject_end);
  else
    h = int64_t(t->blastscore) - int64_t(gp_cost_max_substitution_matrix) * (int64_t(l->subject_end) - t->subject_start);
  int64_t score = l->blastscore;
  if (h - c > 0)
    score += h - c;
  else if (t->blastscore - c > 0)
    score += t->blastscore - c;
  return ClampToInt(score);
}

// Appends T's chain to L's: L's tuples that reach T's first tuple are cut
// back (or dropped) so that the chain stays in alignment order.
static void JoinTuples(MA *l, MA *t) {
  Tuple *t1 = t->tuples;
  if (!t1) return;
  if (!l->tuples) {
    l->tuples = t1;
    return;
  }
  const int s1 = TupleSubjectStart(t1);
  const int q1 = TupleQueryStart(t1);
  Tuple *n = l->tuples, *p = n;
  for (Tuple *m = n->next; m && TupleSubjectEnd(m) < s1 && TupleQueryEnd(m) < q1; m = n->next) {
    p = n;
    n = m;
  }
  while (TupleSubjectEnd(n) > s1 || TupleQueryEnd(n) > q1) {
    n->occurrence--;
    n->size--;
    if (n->size <= 0) n = p;
  }
  // The tuples of L after n leave the chain; they belong to nobody else.
  for (Tuple *rest = n->next; rest;) {
    Tuple *following = rest->next;
    FreeTuple(rest);
    rest = following;
  }
  n->next = t1;
}

// Re-enters the merged L with T's tables and relinks its neighbours to the
// new element; returns it.
static list_MA *ReEnterMerged(sweep *sw, MA *l, list_MA *left, list_MA *right) {
  bool new_tables;
  list_MA *merged = EnterWindow(sw, l, &new_tables);
  if (new_tables) {
    free(merged->customer);
    free(merged->producer);
  }
  merged->customer = right->customer;
  merged->producer = left->producer;
  right->customer = nullptr;
  left->producer = nullptr;
  // L's producers named L's old element: they now name the merged one.
  const table_MA *producers = merged->producer;
  for (int i = 0; i < producers->nb_entries; i++) table_MA_replace(producers->entry[i]->customer, left, merged);
  // T's customers named T's old element: they take the merged one instead,
  // ranked by the merged score. (The names below appear in the text of the
  // failed-check message.)
  MA *current_MA = l;
  list_MA *liste = merged;
  const table_MA *customers = merged->customer;
  for (int i = 0; i < customers->nb_entries; i++) {
    list_MA *i_customer = customers->entry[i];
    table_MA_delete(i_customer->producer, right);
    REGROUP_CHECK(table_MA_insert (i_customer->producer, liste, current_MA->blastscore, i_customer) == 1);
  }
  return merged;
}

// L (element left) absorbs T (element right), its mutually best customer.
static void Merge(list_MA *left, list_MA *right, FeatureAssemble *job, sweep *sw) {
  job->nb_postprocessed_grouping_links++;
  MA *current_MA = left->ma;
  MA *target_MA = right->ma;
  list_MA *list_MA_right = TakeDiagonalElement(sw, target_MA, right);
  if (!list_MA_right) {
    WriteWarning("\"window_deleter () : missing \\\"list_MA_right\\\" in T \"");
    LeaveAlone(left);
    return;
  }
  REGROUP_CHECK(list_MA_right->ma == target_MA);
  if (right->sweep_elem)
    FreeListMA(queue_unlink_MA(sw->window_queue, right->sweep_elem));
  else
    WriteWarning("\"window_deleter() :  missing \\\"prod_and_cust\\\" in target_MA\"");

  // The other customers of L and producers of T drop their links. They are
  // told apart from the pair by identity, not by rank: a merged element that
  // was searched again may hold its partner twice, and removing L from T's
  // producers would then shift the ranks under the second loop.
  const table_MA *customers = left->customer;
  for (int i = 0; i < customers->nb_entries; i++)
    if (customers->entry[i] != right) table_MA_delete(customers->entry[i]->producer, left);
  const table_MA *producers = right->producer;
  for (int i = 0; i < producers->nb_entries; i++)
    if (producers->entry[i] != left) table_MA_delete(producers->entry[i]->customer, right);

  current_MA->blastscore = MergedScore(current_MA, target_MA);
  current_MA->query_end = target_MA->query_end;
  current_MA->subject_end = target_MA->subject_end;
  JoinTuples(current_MA, target_MA);
  target_MA->tuples = nullptr;

  free(left->customer);
  free(right->producer);
  left->customer = right->producer = nullptr;

  list_MA *merged = ReEnterMerged(sw, current_MA, left, right);
  regroup(merged, job, sw);
  FreeListMA(left);
  FreeListMA(right);
}

int window_deleter(int front, FeatureAssemble *job, sweep *sw) {
  queue *window = sw->window_queue;
  while (window->head && window->head->ma->subject_end < front) {
    MA *l = window->head->ma;
    list_MA *left = TakeDiagonalElement(sw, l, nullptr);
    FreeListMA(queue_pop_MA(window));
    if (!left) {
      WriteWarning("\"window_deleter () : missing \\\"list_MA_left\\\" in T \"");
      continue;
    }
    list_MA *right = left->customer->nb_entries > 0 ? left->customer->entry[0] : nullptr;
    if (right && right->producer->entry[0] == left)
      Merge(left, right, job, sw);
    else
      LeaveAlone(left);
  }
  return 0;
}

// ---- passes ----

int clear_tree(sweep *sw) {
  avl_tree *tree = sw->tree;
  while (tree->root) {
    list_MA *elem = tree->root->avl_data.queue->head;
    MA *m = elem->ma;
    if (elem->sweep_elem)
      FreeListMA(queue_unlink_MA(sw->window_queue, elem->sweep_elem));
    else
      WriteWarning("\"clear_tree() : missing prod_and_cust in Q \"");
    list_MA *taken = TakeDiagonalElement(sw, m, elem);
    if (taken)
      FreeListMA(taken);
    else
      WriteWarning("\"clear_tree() : missing prod_and_cust in T \"");
  }
  // Window elements without a diagonal element, if any, go too.
  while (list_MA *w = queue_pop_MA(sw->window_queue)) FreeListMA(w);
  free(tree);
  free(sw->window_queue);
  sw->tree = nullptr;
  sw->window_queue = nullptr;
  return 0;
}

static bool InRun(const MA *m, int strand, int chunk) { return m->strand == strand && m->chunk == chunk; }

// Unlinks and releases the absorbed MAs (null tuples) of the run [first,
// after), keeping last_MA (and first_MA) on surviving MAs.
static void UnlinkAbsorbed(MA *first, MA *after, FeatureAssemble *job, const sweep *sw) {
  MA *kept = sw->before_run;
  for (MA *m = first, *next; m != after; m = next) {
    next = m->next;
    if (m->tuples) {
      kept = m;
      continue;
    }
    if (kept)
      kept->next = next;
    else
      job->first_MA = next;
    if (next) next->prev = kept;
    if (job->last_MA == m) job->last_MA = kept;
    FreeMA(m);
  }
}

static MA *RunFirst(const sweep *sw, const FeatureAssemble *job) {
  return sw->before_run ? sw->before_run->next : job->first_MA;
}

// One pass of window sw->window over the run; returns the MA after it.
static MA *SweepRun(MA *first, int strand, FeatureAssemble *job, sweep *sw) {
  sw->tree = CallocArray<avl_tree>(1, "tree", "main_regroup");
  sw->window_queue = CallocArray<queue>(1, "window_queue", "main_regroup");
  sw->front = 0;
  const int chunk = first->chunk;
  MA *c = first;
  for (; c && InRun(c, strand, chunk); c = c->next) {
    bool new_tables;
    list_MA *d = EnterWindow(sw, c, &new_tables);
    if (!new_tables) {
      d->customer = NewTableMA("customer", "main_regroup");
      d->producer = NewTableMA("producer", "main_regroup");
    }
    regroup(d, job, sw);
    if (int64_t(c->subject_start) > int64_t(sw->front) + sw->window) {
      sw->front = ClampToInt(int64_t(c->subject_start) - sw->window);
      window_deleter(sw->front, job, sw);
    }
    job->nb_postprocessed_ma++;
  }
  sw->front = gp_textsize;
  window_deleter(sw->front, job, sw);
  clear_tree(sw);
  return c;
}

MA *main_regroup(MA *first, int strand, FeatureAssemble *job, sweep *sw) {
  for (;;) {
    const long long links_before = job->nb_postprocessed_grouping_links;
    MA *after = SweepRun(first, strand, job, sw);
    UnlinkAbsorbed(first, after, job, sw);
    first = RunFirst(sw, job);
    if (job->nb_postprocessed_grouping_links == links_before) return after;
  }
}

int main_multi_regroup(MA *first, FeatureAssemble *job) {
  if (gp_win_mul <= 1 || gp_win_min > gp_win_max || first == nullptr) return 0;
  sweep sw = {};
  for (MA *run = first; run != nullptr;) {
    MA *after = nullptr;
    for (int64_t w = gp_win_min; w <= gp_win_max; w *= gp_win_mul) {
      sw.window = int(w);
      after = main_regroup(run, run->strand, job, &sw);
      run = RunFirst(&sw, job);
      if (w == 0 || w * gp_win_mul > INT_MAX || w * gp_win_mul < INT_MIN) break;
    }
    MA *last = run;
    while (last->next != after) last = last->next;
    sw.before_run = last;
    run = after;
  }
  return 0;
}

}  // namespace grouping
