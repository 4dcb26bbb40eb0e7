#include "assembly/hash.h"

#include <cstdlib>

#include "stats/util.h"

// A table needs one bucket to hash into and one element to store; smaller
// sizes (accepted by -Hsize 0 and -Helem 0) are raised to these.
static const int kMinBuckets = 1;
static const int kMinElements = 1;

static void FillFreeList(HashDiag *t) {
  for (int k = 0; k + 1 < t->nb_elements; k++) t->elements[k].next = &t->elements[k + 1];
  t->elements[t->nb_elements - 1].next = nullptr;
  t->free_list = &t->elements[0];
}

HashDiag initHash(int nb_buckets, int nb_elements) {
  HashDiag t;
  t.nb_buckets = nb_buckets < kMinBuckets ? kMinBuckets : nb_buckets;
  t.nb_elements = nb_elements < kMinElements ? kMinElements : nb_elements;
  unsigned v = 1;
  while ((static_cast<unsigned>(t.nb_buckets) | v) != v) v = 2 * v + 1;
  t.mask = static_cast<int>(v >> 1);
  t.buckets = CallocArray<HashElement *>(size_t(t.nb_buckets), "buckets", "initHash");
  t.elements = CallocArray<HashElement>(size_t(t.nb_elements), "elements", "initHash");
  FillFreeList(&t);
  t.oldest = nullptr;
  t.youngest = nullptr;
  return t;
}

static inline HashElement **BucketOf(HashDiag *t, int diagonal) { return &t->buckets[diagonal & t->mask]; }

// Removes e from its bucket chain (head is that chain's head).
static inline void UnlinkFromBucket(HashElement **head, HashElement *e) {
  if (e->prec)
    e->prec->next = e->next;
  else
    *head = e->next;
  if (e->next) e->next->prec = e->prec;
}

// Removes e from the insertion list.
static inline void UnlinkFromAge(HashDiag *t, HashElement *e) {
  if (e->older)
    e->older->younger = e->younger;
  else
    t->oldest = e->younger;
  if (e->younger)
    e->younger->older = e->older;
  else
    t->youngest = e->older;
}

// Appends e at the young end of the insertion list.
static inline void AppendYoungest(HashDiag *t, HashElement *e) {
  e->older = t->youngest;
  e->younger = nullptr;
  if (t->youngest)
    t->youngest->younger = e;
  else
    t->oldest = e;
  t->youngest = e;
}

// Appends e after tail (the last element of the chain, or null for an
// empty chain whose head is *head).
static inline void AppendToBucket(HashElement **head, HashElement *tail, HashElement *e) {
  e->next = nullptr;
  e->prec = tail;
  if (tail)
    tail->next = e;
  else
    *head = e;
}

static inline void PushFree(HashDiag *t, HashElement *e) {
  e->next = t->free_list;
  t->free_list = e;
}

// An element for a new diagonal: a free one, or else the oldest, which is
// the first element of its own bucket chain and silently leaves the table.
static inline HashElement *TakeElement(HashDiag *t) {
  HashElement *e = t->free_list;
  if (e) {
    t->free_list = e->next;
    return e;
  }
  e = t->oldest;
  UnlinkFromBucket(BucketOf(t, e->diagonal), e);
  UnlinkFromAge(t, e);
  return e;
}

int putHashOneDiagValue(HashDiag *t, int diagonal, intptr_t value) {
  HashElement **head = BucketOf(t, diagonal);
  HashElement *tail = nullptr;
  for (HashElement *e = *head; e; e = e->next) {
    if (e->diagonal != diagonal) {
      tail = e;
      continue;
    }
    // Update: move e to the young end of the list and the end of its chain.
    HashElement *last = tail;  // the chain's last element once e is out
    if (e->next)
      for (last = e->next; last->next;) last = last->next;
    UnlinkFromBucket(head, e);
    if (e != t->youngest) {
      UnlinkFromAge(t, e);
      AppendYoungest(t, e);
    }
    e->value = value;
    AppendToBucket(head, last, e);
    return 1;
  }
  HashElement *e = TakeElement(t);
  // Recycling may have removed the chain's tail when the oldest element was
  // the only one of this bucket.
  if (tail && tail == e) tail = nullptr;
  AppendYoungest(t, e);
  e->diagonal = diagonal;
  e->value = value;
  AppendToBucket(head, tail, e);
  return 1;
}

intptr_t getHashValue(HashDiag *t, int diagonal) {
  for (HashElement *e = *BucketOf(t, diagonal); e; e = e->next)
    if (e->diagonal == diagonal) return e->value;
  return -1;
}

intptr_t getHashValueMin(HashDiag *t, int diagonal, int min_diagonal) {
  HashElement **head = BucketOf(t, diagonal);
  while (*head && (*head)->diagonal < min_diagonal) {
    HashElement *e = *head;
    UnlinkFromBucket(head, e);
    UnlinkFromAge(t, e);
    PushFree(t, e);
    if (e->diagonal == diagonal || !*head) return -1;
  }
  return getHashValue(t, diagonal);
}

int existHashDiag(HashDiag *t, int diagonal) {
  for (HashElement *e = *BucketOf(t, diagonal); e; e = e->next)
    if (e->diagonal == diagonal) return 1;
  return -1;
}

int delHash(HashDiag *t, int diagonal) {
  HashElement **head = BucketOf(t, diagonal);
  for (HashElement *e = *head; e; e = e->next) {
    if (e->diagonal != diagonal) continue;
    UnlinkFromBucket(head, e);
    UnlinkFromAge(t, e);
    PushFree(t, e);
    return 1;
  }
  return -1;
}

int resetHash(HashDiag *t) {
  for (HashElement *e = t->oldest; e;) {
    HashElement *younger = e->younger;
    *BucketOf(t, e->diagonal) = nullptr;
    PushFree(t, e);
    e = younger;
  }
  t->oldest = nullptr;
  t->youngest = nullptr;
  return 1;
}

int freeHash(HashDiag *t) {
  free(t->buckets);
  free(t->elements);
  t->buckets = nullptr;
  t->elements = nullptr;
  t->free_list = t->oldest = t->youngest = nullptr;
  return 1;
}
