/*
 * Supplies tuples and tuple lists from a pool or the heap, turns a finished run of tuples into an
 * MA, and joins, cuts and sorts MA lists. With a pool, a request is served first from the records
 * released earlier, then from the newest block. CreateMA is where the two lifetimes meet: it cuts
 * the run out of its list and, for pooled tuples, swaps it for heap copies. A record must go back
 * to the same source it came from.
 */
#include "assembly/tuple.h"

#include <cstdlib>

#include "driver/global_var.h"
#include "stats/util.h"

namespace {

constexpr size_t kPoolBlockBytes = size_t(1) << 16;

// Bytes for one record from the newest block, a new block when it is used up.
void *Carve(TuplePool *pool, size_t bytes) {
  // An empty pool has both pointers null, so the first request lands here too. What is left of the
  // old block is given up: with 8-byte pointers and 32-byte tuples, a block holds 2047 tuples
  // after its link and leaves 24 bytes.
  if (size_t(pool->end - pool->cursor) < bytes) {
    char *block = static_cast<char *>(AllocOrDie(kPoolBlockBytes, "pool", "CreateTuple"));
    *reinterpret_cast<void **>(block) = pool->blocks;
    pool->blocks = block;
    pool->cursor = block + sizeof(void *);  // records are multiples of a pointer's size
    pool->end = block + kPoolBlockBytes;
  }
  void *p = pool->cursor;
  pool->cursor += bytes;
  return p;
}

Tuple *NewTuple(TuplePool *pool) {
  if (!pool) return static_cast<Tuple *>(AllocOrDie(sizeof(Tuple), "t", "CreateTuple"));
  if (Tuple *t = pool->free_tuples) {
    pool->free_tuples = t->next;
    return t;
  }
  return static_cast<Tuple *>(Carve(pool, sizeof(Tuple)));
}

}  // namespace

void InitTuplePool(TuplePool *pool) { *pool = TuplePool{}; }

void FreeTuplePool(TuplePool *pool) {
  for (void *block = pool->blocks; block;) {
    // The link sits in the block's own first bytes, so it is read before the block is freed.
    void *before = *static_cast<void **>(block);
    free(block);
    block = before;
  }
  InitTuplePool(pool);
}

Tuple *CreateTuple(int occurrence, int distance, int seed, TuplePool *pool) {
  Tuple *t = NewTuple(pool);
  t->next = nullptr;
  t->occurrence = occurrence;
  t->distance = distance;
  t->size = 0;
  t->bitweight = gp_seeds_bitweight[seed];
  t->overlap_mask = 1;
  t->seed = seed;
  return t;
}

TupleList *CreateTupleList(TuplePool *pool) {
  TupleList *tl;
  if (!pool) {
    tl = static_cast<TupleList *>(AllocOrDie(sizeof(TupleList), "tl", "CreateTupleList"));
  } else if (pool->free_lists) {
    tl = pool->free_lists;
    pool->free_lists = tl->next;
  } else {
    tl = static_cast<TupleList *>(Carve(pool, sizeof(TupleList)));
  }
  tl->next = nullptr;
  tl->tuples = nullptr;
  return tl;
}

// Unlinks the run first .. last from list, keeping the tuples around it.
static void CutRun(TupleList *list, Tuple *first, Tuple *last) {
  // The run must belong to this list, since the search for the tuple before it has no test for the
  // end.
  if (list->tuples == first) {
    list->tuples = last->next;
  } else {
    Tuple *before = list->tuples;
    while (before->next != first) before = before->next;
    before->next = last->next;
  }
  last->next = nullptr;
}

// Heap copies of the chain run, whose pooled tuples go back to pool.
static Tuple *CopyToHeap(Tuple *run, TuplePool *pool) {
  Tuple *copy = nullptr, **link = &copy;
  while (run) {
    // Read first, because FreeTuple reuses next for the free list.
    Tuple *next = run->next;
    *link = static_cast<Tuple *>(AllocOrDie(sizeof(Tuple), "t", "CreateTuple"));
    **link = *run;
    link = &(*link)->next;
    FreeTuple(run, pool);
    run = next;
  }
  *link = nullptr;
  return copy;
}

MA *CreateMA(int query_start, int subject_start, int query_end, int subject_end, TupleList *list,
             Tuple *first, Tuple *last, int blastscore, int strand, int chunk, MA **head, MA **tail,
             int offset, TuplePool *pool) {
  MA *m = static_cast<MA *>(AllocOrDie(sizeof(MA), "ma", "memorize_alignment"));
  m->next = nullptr;
  // Only the head decides whether the list is empty; the tail is not read in that case.
  if (*head == nullptr) {
    m->prev = nullptr;
    *head = m;
  } else {
    (*tail)->next = m;
    m->prev = *tail;
  }
  *tail = m;
  // The cut ends the run with null. Both the copying and the offset correction below walk to null,
  // so without it they would take in the tuples that stay in the list.
  CutRun(list, first, last);
  m->tuples = pool ? CopyToHeap(first, pool) : first;
  m->strand = static_cast<uint8_t>(strand);
  m->secondary = 0;
  m->chunk = chunk;
  m->query_start = query_start;
  m->subject_start = subject_start;
  m->query_end = query_end;
  m->subject_end = subject_end;
  m->blastscore = blastscore;
  nb_ma.fetch_add(1);
  // Tuples in a list carry the job offset in their diagonal. It comes off once here: with offset
  // 1000, distance 1200 becomes 200.
  LeftCorrection_MA(m, offset);
  return m;
}

int LeftCorrection_MA(MA *m, int offset) {
  for (Tuple *t = m->tuples; t; t = t->next) t->distance -= offset;
  return 0;
}

void FreeTuple(Tuple *t, TuplePool *pool) {
  if (!pool) {
    free(t);
    return;
  }
  t->next = pool->free_tuples;
  pool->free_tuples = t;
}

static void FreeTuples(Tuple *t, TuplePool *pool = nullptr) {
  while (t) {
    Tuple *next = t->next;
    FreeTuple(t, pool);
    t = next;
  }
}

// Needs a list before the released one, as previous is written unconditionally. On return *current
// is already the following list, so a loop must not advance again.
void FreeTupleList(TupleList **current, TupleList *previous, TupleList **last, TuplePool *pool) {
  TupleList *list = *current;
  if (list == *last) *last = previous;
  FreeTuples(list->tuples, pool);
  previous->next = list->next;
  *current = previous->next;
  if (!pool) {
    free(list);
    return;
  }
  list->next = pool->free_lists;
  pool->free_lists = list;
}

// Uses the heap for the tuples too, which is why an MA never keeps pooled ones.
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

void MAList::Append(MA *from, MA *to) {
  if (!from) return;
  from->prev = last;
  if (last)
    last->next = from;
  else
    first = from;
  last = to;
  to->next = nullptr;
}

void MAList::Splice(MAList other) {
  Append(other.first, other.last);
  // The members are references, so this empties the caller's list although other is passed by
  // value.
  other.first = other.last = nullptr;
}

void MAList::CutAfter(MA *before, MA **from, MA **to) {
  *from = before ? before->next : first;
  *to = *from ? last : nullptr;
  if (!*from) return;
  (*from)->prev = nullptr;
  if (before) {
    before->next = nullptr;
    last = before;
  } else {
    first = last = nullptr;
  }
}

// Stable split of list on one score bit, then each part sorted on the lower
// bits; the set-bit part comes first. Stores the result's ends.
static void SortOnBit(MA *list, unsigned bit, MA **first, MA **last) {
  MA *set_head = nullptr, *set_tail = nullptr, *clear_head = nullptr, *clear_tail = nullptr;
  // Reading m->next after the append is sound: only the next of an earlier MA has been written.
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
  // Each tail may still point into the other part, and the recursion walks to null.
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

// Highest score first, equal scores in their old order. bit is the highest score bit compared:
// from 4, scores 5, 3, 6 split into 5, 6 and 3, then bit 2 puts 6 before 5, giving 6, 5, 3. Only
// next links are rewritten; prev keeps its earlier values.
int ListSort_MAList(MA **first, MA **last, int bit) {
  if (*first == nullptr) {
    *last = nullptr;
    return 0;
  }
  SortOnBit(*first, static_cast<unsigned>(bit), first, last);
  return 0;
}
