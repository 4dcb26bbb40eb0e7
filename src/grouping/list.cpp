/*
 * Keeps the doubly linked queues and four-slot link tables that the sweep in regroup.cpp works on.
 * An MA entering the window gets a window element, then a diagonal element pointing back to it,
 * either pushed into an existing diagonal queue or created with its queue by new_data. Tables are
 * changed in pairs, one on each side of a link, so an eviction here also edits the evicted
 * element's opposite table. Unlinking never frees: the caller releases the element with FreeListMA
 * once no table names it.
 */
#include "grouping/list.h"

#include <cstdio>
#include <cstdlib>

#include "assembly/tuple.h"
#include "driver/fatal.h"
#include "grouping/avl.h"
#include "stats/util.h"

namespace grouping {

// A null after makes elem the new head. Both links of elem are set first, because after->next and
// q->head still hold the old successor at that point.
static void LinkAfter(queue *q, list_MA *after, list_MA *elem) {
  elem->prev = after;
  elem->next = after ? after->next : q->head;
  if (elem->next)
    elem->next->prev = elem;
  else
    q->tail = elem;
  if (after)
    after->next = elem;
  else
    q->head = elem;
}

list_MA *queue_push_and_sort_MA(queue *q, MA *ma, list_MA *sweep_elem) {
  list_MA *elem = CallocArray<list_MA>(1, "new_list_MA", "\"queue_push_and_sort_MA\"");
  elem->ma = ma;
  elem->sweep_elem = sweep_elem;
  // Equal subject ends keep arrival order: with ends 10, 20, 30 queued, a new 20 passes only the
  // 30 and lands behind the old 20.
  list_MA *after = q->tail;
  while (after && after->ma->subject_end > ma->subject_end) after = after->prev;
  LinkAfter(q, after, elem);
  return elem;
}

list_MA *queue_unlink_MA(queue *q, list_MA *elem) {
  if (elem->prev)
    elem->prev->next = elem->next;
  else
    q->head = elem->next;
  if (elem->next)
    elem->next->prev = elem->prev;
  else
    q->tail = elem->prev;
  return elem;
}

list_MA *queue_pop_MA(queue *q) {
  list_MA *head = q->head;
  if (!head) return nullptr;
  queue_unlink_MA(q, head);
  head->next = nullptr;
  return head;
}

list_MA *queue_extract_MA(queue *q, MA *ma) {
  for (list_MA *e = q->head; e; e = e->next)
    if (e->ma == ma) return queue_unlink_MA(q, e);
  WriteWarning("\"queue_extract_MA() : missing MA in the queue\"");
  return nullptr;
}

table_MA *NewTableMA(const char *object, const char *function) {
  table_MA *table = AllocArray<table_MA>(1, object, function);
  table_MA_init(table);
  return table;
}

// Window elements have null tables, which free ignores. A table handed to another element must be
// nulled here first, or it would be freed while in use.
void FreeListMA(list_MA *elem) {
  free(elem->customer);
  free(elem->producer);
  free(elem);
}

list_MA *new_data(avl_data *payload, avl_data *near, list_MA *w) {
  if (!payload) return nullptr;
  queue *q = CallocArray<queue>(1, "queue", "\"new_data()\"");
  list_MA *first = CallocArray<list_MA>(1, "first", "\"new_data()\"");
  first->customer = NewTableMA("first->customer", "\"new_data()\"");
  first->producer = NewTableMA("first->producer", "\"new_data()\"");
  first->ma = w->ma;
  first->sweep_elem = w;
  q->head = q->tail = first;
  payload->queue = q;
  payload->dist = w->ma->query_end - w->ma->subject_end;
  if (near == nullptr) return first;
  // avl_find prefers a smaller key, so a larger near means that no smaller key exists and the
  // payload becomes the low end of the chain.
  if (near->dist > payload->dist) {
    payload->prev = near;
    near->next = payload;
  } else {
    payload->next = near;
    // near->prev is read here before it is overwritten below.
    payload->prev = near->prev;
    if (near->prev) near->prev->next = payload;
    near->prev = payload;
  }
  return first;
}

avl_data *free_data(avl_data *payload) {
  if (payload->next) payload->next->prev = payload->prev;
  if (payload->prev) payload->prev->next = payload->next;
  payload->next = payload->prev = nullptr;
  free(payload->queue);
  payload->queue = nullptr;
  return payload;
}

int table_MA_init(table_MA *table) {
  table->nb_entries = 0;
  for (int i = 0; i < TABLE_MA_SIZE; i++) {
    table->score[i] = 0;
    table->entry[i] = nullptr;
  }
  return 0;
}

// The evicted element loses its link back to owner, on the opposite side.
static void DropReverseLink(const table_MA *table, list_MA *evicted, list_MA *owner) {
  if (table == owner->producer)
    table_MA_delete(evicted->customer, owner);
  else if (table == owner->customer)
    table_MA_delete(evicted->producer, owner);
  else
    WriteWarning("\"table_MA_insert() : missing l in concurrent list\"");
}

int table_MA_insert(table_MA *table, list_MA *elem, int score, list_MA *owner) {
  int i;
  if (table->nb_entries < TABLE_MA_SIZE) {
    i = table->nb_entries++;
  } else {
    i = TABLE_MA_SIZE - 1;
    // A tie with the weakest link is refused, so the older link stays.
    if (score <= table->score[i]) return 0;
    list_MA *evicted = table->entry[i];
    table->entry[i] = nullptr;
    DropReverseLink(table, evicted, owner);
  }
  table->entry[i] = elem;
  table->score[i] = score;
  // Offering 80 to 90, 70, 50, 40 evicts 40, then moves up to give 90, 80, 70, 50. The strict
  // comparison leaves equal scores in order of arrival.
  for (; i > 0 && table->score[i] > table->score[i - 1]; i--) {
    const int s = table->score[i];
    table->score[i] = table->score[i - 1];
    table->score[i - 1] = s;
    list_MA *e = table->entry[i];
    table->entry[i] = table->entry[i - 1];
    table->entry[i - 1] = e;
  }
  return 1;
}

int table_MA_delete(table_MA *table, list_MA *elem) {
  int i = 0;
  while (i < table->nb_entries && table->entry[i] != elem) i++;
  if (i == table->nb_entries) {
    WriteWarning("\"table_MA_delete() element not found\"");
    return 1;
  }
  for (; i + 1 < table->nb_entries; i++) {
    table->entry[i] = table->entry[i + 1];
    table->score[i] = table->score[i + 1];
  }
  table->entry[i] = nullptr;
  table->score[i] = 0;
  table->nb_entries--;
  return 1;
}

int table_MA_replace(table_MA *table, list_MA *elem, list_MA *replacement) {
  for (int i = 0; i < table->nb_entries; i++)
    if (table->entry[i] == elem) {
      table->entry[i] = replacement;
      return 1;
    }
  return 0;
}

}  // namespace grouping
