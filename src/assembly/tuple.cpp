#include "assembly/tuple.h"

#include <cstdlib>

#include "driver/global_var.h"
#include "stats/util.h"

Tuple *CreateTuple(int occurrence, int distance, int seed) {
  Tuple *t = static_cast<Tuple *>(AllocOrDie(sizeof(Tuple), "t", "CreateTuple"));
  t->next = nullptr;
  t->occurrence = occurrence;
  t->distance = distance;
  t->size = 0;
  t->bitweight = gp_seeds_bitweight[seed];
  t->overlap_mask = 1;
  t->seed = seed;
  return t;
}

TupleList *CreateTupleList() {
  TupleList *tl = static_cast<TupleList *>(AllocOrDie(sizeof(TupleList), "tl", "CreateTupleList"));
  tl->next = nullptr;
  tl->tuples = nullptr;
  return tl;
}

// Unlinks the run first .. last from list, keeping the tuples around it.
static void CutRun(TupleList *list, Tuple *first, Tuple *last) {
  if (list->tuples == first) {
    list->tuples = last->next;
  } else {
    Tuple *before = list->tuples;
    while (before->next != first) before = before->next;
    before->next = last->next;
  }
  last->next = nullptr;
}

MA *CreateMA(int query_start, int subject_start, int query_end, int subject_end, TupleList *list,
             Tuple *first, Tuple *last, int blastscore, int strand, int chunk, MA **head, MA **tail,
             int offset) {
  MA *m = static_cast<MA *>(AllocOrDie(sizeof(MA), "ma", "memorize_alignment"));
  m->next = nullptr;
  if (*head == nullptr) {
    m->prev = nullptr;
    *head = m;
  } else {
    (*tail)->next = m;
    m->prev = *tail;
  }
  *tail = m;
  CutRun(list, first, last);
  m->tuples = first;
  m->strand = static_cast<uint8_t>(strand);
  m->chunk = chunk;
  m->query_start = query_start;
  m->subject_start = subject_start;
  m->query_end = query_end;
  m->subject_end = subject_end;
  m->blastscore = blastscore;
  nb_ma.fetch_add(1);
  LeftCorrection_MA(m, offset);
  return m;
}

int LeftCorrection_MA(MA *m, int offset) {
  for (Tuple *t = m->tuples; t; t = t->next) t->distance -= offset;
  return 0;
}

void FreeTuple(Tuple *t) { free(t); }

static void FreeTuples(Tuple *t) {
  while (t) {
    Tuple *next = t->next;
    free(t);
    t = next;
  }
}

void FreeTupleList(TupleList **current, TupleList *previous, TupleList **last) {
  TupleList *list = *current;
  if (list == *last) *last = previous;
  FreeTuples(list->tuples);
  previous->next = list->next;
  free(list);
  *current = previous->next;
}

void FreeMA(MA *m) {
  FreeTuples(m->tuples);
  free(m);
}

void FreeMAList(MA *first) {
  while (first) {
    MA *next = first->next;
    FreeMA(first);
    first = next;
  }
}

// Stable split of list on one score bit, then each part sorted on the lower
// bits; the set-bit part comes first. Stores the result's ends.
static void SortOnBit(MA *list, unsigned bit, MA **first, MA **last) {
  MA *set_head = nullptr, *set_tail = nullptr, *clear_head = nullptr, *clear_tail = nullptr;
  for (MA *m = list; m; m = m->next) {
    const bool set = static_cast<unsigned>(m->blastscore) & bit;
    MA **head = set ? &set_head : &clear_head;
    MA **tail = set ? &set_tail : &clear_tail;
    if (*tail)
      (*tail)->next = m;
    else
      *head = m;
    *tail = m;
  }
  if (set_tail) set_tail->next = nullptr;
  if (clear_tail) clear_tail->next = nullptr;
  if (bit > 1) {
    if (set_head && set_head != set_tail) SortOnBit(set_head, bit >> 1, &set_head, &set_tail);
    if (clear_head && clear_head != clear_tail) SortOnBit(clear_head, bit >> 1, &clear_head, &clear_tail);
  }
  if (set_head) {
    set_tail->next = clear_head;
    *first = set_head;
    *last = clear_head ? clear_tail : set_tail;
  } else {
    *first = clear_head;
    *last = clear_tail;
  }
}

int ListSort_MAList(MA **first, MA **last, int bit) {
  if (*first == nullptr) {
    *last = nullptr;
    return 0;
  }
  SortOnBit(*first, static_cast<unsigned>(bit), first, last);
  return 0;
}
