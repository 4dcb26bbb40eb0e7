#include "assembly/hash.h"

#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "stats/util.h"

// A table needs one bucket to hash into and one element to store; smaller
// sizes (accepted by -Hsize 0 and -Helem 0) are raised to these.
static const int kMinBuckets = 1;
static const int kMinElements = 1;

static void FillFreeList(HashDiag *t) {
  for (int k = 0; k + 1 < t->nb_elements; k++) t->elements[k].next = k + 1;
  t->elements[t->nb_elements - 1].next = kHashNil;
  t->free_list = 0;
}

static size_t RoundToLine(size_t bytes) { return (bytes + 63) & ~size_t(63); }

HashDiag initHash(int nb_buckets, int nb_elements) {
  HashDiag t;
  t.nb_buckets = nb_buckets < kMinBuckets ? kMinBuckets : nb_buckets;
  t.nb_elements = nb_elements < kMinElements ? kMinElements : nb_elements;
  unsigned v = 1;
  while ((static_cast<unsigned>(t.nb_buckets) | v) != v) v = 2 * v + 1;
  t.mask = static_cast<int>(v >> 1);
  // One block for the three arrays, each on its own cache lines; where
  // that cannot be had, one allocation each, failing with its own name.
  const size_t bucket_bytes = RoundToLine(size_t(t.nb_buckets) * sizeof(HashBucket));
  const size_t probe_count = size_t(t.mask) + 1 + kProbeMirror;
  const size_t probe_bytes = RoundToLine(probe_count * sizeof(int32_t));
  const size_t element_bytes = size_t(t.nb_elements) * sizeof(HashElement);
  t.block = static_cast<char *>(TryAllocLarge(bucket_bytes + 2 * probe_bytes + element_bytes));
  if (t.block) {
    t.buckets = reinterpret_cast<HashBucket *>(t.block);
    t.probe = reinterpret_cast<int32_t *>(t.block + bucket_bytes);
    t.probe_second = reinterpret_cast<int32_t *>(t.block + bucket_bytes + probe_bytes);
    t.elements = reinterpret_cast<HashElement *>(t.block + bucket_bytes + 2 * probe_bytes);
    memset(t.elements, 0, element_bytes);
  } else {
    t.buckets = CallocArray<HashBucket>(size_t(t.nb_buckets), "buckets", "initHash");
    t.probe = AllocArray<int32_t>(probe_count, "buckets", "initHash");
    t.probe_second = AllocArray<int32_t>(probe_count, "buckets", "initHash");
    t.elements = CallocArray<HashElement>(size_t(t.nb_elements), "elements", "initHash");
  }
  for (int b = 0; b < t.nb_buckets; b++) t.buckets[b].head = t.buckets[b].tail = kHashNil;
  for (int b = 0; b <= t.mask + kProbeMirror; b++) t.probe[b] = t.probe_second[b] = kProbeEmpty;
  for (int k = 0; k < t.nb_elements; k++) t.elements[k].younger = t.elements[k].older = kHashNil;
  FillFreeList(&t);
  t.oldest = kHashNil;
  t.youngest = kHashNil;
  return t;
}

// Sets the probes of bucket index (and their mirrors).
static inline void SetProbes(HashDiag *t, int index, int32_t probe, int32_t second) {
  t->probe[index] = probe;
  t->probe_second[index] = second;
  if (index < kProbeMirror)
    for (int m = index + t->mask + 1; m <= t->mask + kProbeMirror; m += t->mask + 1) {
      t->probe[m] = probe;
      t->probe_second[m] = second;
    }
}

// Rewrites the probes of bucket index from its chain (after a removal).
static inline void UpdateProbes(HashDiag *t, int index) {
  const HashBucket &b = t->buckets[index];
  int32_t probe = kProbeEmpty, second = kProbeEmpty;
  if (b.head != kHashNil) {
    probe = b.head_diagonal;
    if (b.head != b.tail) {
      if (t->elements[b.head].next == b.tail)
        second = t->elements[b.tail].diagonal;
      else
        probe = kProbeCrowded;
    }
  }
  SetProbes(t, index, probe, second);
}

// Removes element k from chain index, where it follows element before
// (kHashNil: k is the head), keeping the bucket's ends and head diagonal.
static inline void UnlinkFromBucket(HashDiag *t, int index, int32_t k, int32_t before) {
  HashElement *pool = t->elements;
  HashBucket &b = t->buckets[index];
  const int32_t next = pool[k].next;
  if (before != kHashNil) {
    pool[before].next = next;
  } else {
    b.head = next;
    if (next != kHashNil) b.head_diagonal = pool[next].diagonal;
  }
  if (next == kHashNil) b.tail = before;
  UpdateProbes(t, index);
}

// Removes element k from the insertion list.
static inline void UnlinkFromAge(HashDiag *t, int32_t k) {
  HashElement *pool = t->elements;
  HashElement &e = pool[k];
  if (e.older != kHashNil)
    pool[e.older].younger = e.younger;
  else
    t->oldest = e.younger;
  if (e.younger != kHashNil)
    pool[e.younger].older = e.older;
  else
    t->youngest = e.older;
}

// Appends element k at the young end of the insertion list.
static inline void AppendYoungest(HashDiag *t, int32_t k) {
  HashElement &e = t->elements[k];
  e.older = t->youngest;
  e.younger = kHashNil;
  if (t->youngest != kHashNil)
    t->elements[t->youngest].younger = k;
  else
    t->oldest = k;
  t->youngest = k;
}

// Appends element k (its diagonal already set) at the end of chain index.
// The probes follow from the bucket alone, without reading the chain:
// empty -> one, one -> two, two or more -> crowded.
static inline void AppendToBucket(HashDiag *t, int index, int32_t k) {
  HashElement &e = t->elements[k];
  HashBucket &b = t->buckets[index];
  e.next = kHashNil;
  if (b.tail == kHashNil) {
    b.head = k;
    b.head_diagonal = e.diagonal;
    SetProbes(t, index, e.diagonal, kProbeEmpty);
  } else {
    if (b.head == b.tail)
      SetProbes(t, index, b.head_diagonal, e.diagonal);
    else
      SetProbes(t, index, kProbeCrowded, kProbeEmpty);
    t->elements[b.tail].next = k;
  }
  b.tail = k;
}

static inline void PushFree(HashDiag *t, int32_t k) {
  t->elements[k].next = t->free_list;
  t->free_list = k;
}

// Takes element k, after element before in chain index, out of the table
// and puts it on the free list.
static inline void Release(HashDiag *t, int index, int32_t k, int32_t before) {
  UnlinkFromBucket(t, index, k, before);
  UnlinkFromAge(t, k);
  PushFree(t, k);
}

// An element for a new diagonal: a free one, or else the oldest, which is
// the first element of its own bucket chain and silently leaves the table.
static inline int32_t TakeElement(HashDiag *t) {
  int32_t k = t->free_list;
  if (k != kHashNil) {
    t->free_list = t->elements[k].next;
    return k;
  }
  k = t->oldest;
  UnlinkFromBucket(t, t->elements[k].diagonal & t->mask, k, kHashNil);
  UnlinkFromAge(t, k);
  return k;
}

// The element holding the diagonal in chain index, kHashNil when absent;
// *before gets the element before it in the chain (kHashNil for the head).
static inline int32_t FindInChain(const HashDiag *t, int index, int diagonal, int32_t *before) {
  const HashBucket &b = t->buckets[index];
  *before = kHashNil;
  if (b.head == kHashNil) return kHashNil;
  if (b.head_diagonal == diagonal) return b.head;
  if (b.head == b.tail) return kHashNil;
  for (int32_t e = b.head, k = t->elements[e].next; k != kHashNil; e = k, k = t->elements[k].next)
    if (t->elements[k].diagonal == diagonal) {
      *before = e;
      return k;
    }
  return kHashNil;
}

// Moves element k, found in chain index after element before, to the young
// end of the insertion list and to the end of its chain.
static inline void Refresh(HashDiag *t, int index, int32_t k, int32_t before) {
  if (t->buckets[index].tail != k) {
    UnlinkFromBucket(t, index, k, before);
    AppendToBucket(t, index, k);
  }
  if (k != t->youngest) {
    UnlinkFromAge(t, k);
    AppendYoungest(t, k);
  }
}

// With the pool full, each insertion recycles the oldest element: asks
// ahead of time for what the next recycling reads and writes, all at
// random places of the table: the element after the oldest in its chain
// (the new head); and, two recyclings ahead so that they arrive in time,
// the bucket and probes of the second oldest and the element after it in
// age. (The second oldest's own line was asked for one insertion before.)
static inline void FetchNextRecycled(const HashDiag *t) {
  const HashElement &oldest = t->elements[t->oldest];
  if (oldest.next != kHashNil) Prefetch(&t->elements[oldest.next]);
  if (oldest.younger == kHashNil) return;
  // One further: the bucket and probes of the element recycled after the
  // next one, and the element after that.
  const HashElement &second = t->elements[oldest.younger];
  const int index = second.diagonal & t->mask;
  Prefetch(&t->buckets[index]);
  PrefetchWrite(&t->probe[index]);
  PrefetchWrite(&t->probe_second[index]);
  if (second.younger != kHashNil) Prefetch(&t->elements[second.younger]);
}

int putHashOneDiagValue(HashDiag *t, int diagonal, intptr_t value) {
  HashElement *pool = t->elements;
  const int index = diagonal & t->mask;
  int32_t before;
  int32_t k = FindInChain(t, index, diagonal, &before);
  if (k != kHashNil) {
    Refresh(t, index, k, before);
    pool[k].value = value;
    return 1;
  }
  k = TakeElement(t);  // may empty the bucket when recycling its only element
  AppendYoungest(t, k);
  pool[k].diagonal = diagonal;
  pool[k].value = value;
  AppendToBucket(t, index, k);
  if (t->free_list == kHashNil) FetchNextRecycled(t);
  return 1;
}

intptr_t HashFindBeyondHead(const HashDiag *t, const HashBucket &b, int diagonal) {
  const HashElement *pool = t->elements;
  for (int32_t k = pool[b.head].next; k != kHashNil; k = pool[k].next)
    if (pool[k].diagonal == diagonal) return pool[k].value;
  return -1;
}

intptr_t HashPurgeAndGet(HashDiag *t, int diagonal, int min_diagonal) {
  const int index = diagonal & t->mask;
  const HashBucket &b = t->buckets[index];
  while (b.head != kHashNil && b.head_diagonal < min_diagonal) {
    int32_t k = b.head;
    Release(t, index, k, kHashNil);
    if (t->elements[k].diagonal == diagonal || b.head == kHashNil) return -1;
  }
  return getHashValue(t, diagonal);
}

int HashDeleteInChain(HashDiag *t, int diagonal) {
  const int index = diagonal & t->mask;
  int32_t before;
  int32_t k = FindInChain(t, index, diagonal, &before);
  if (k == kHashNil) return -1;
  Release(t, index, k, before);
  return 1;
}

int resetHash(HashDiag *t) {
  for (int32_t k = t->oldest; k != kHashNil;) {
    int32_t younger = t->elements[k].younger;
    const int index = t->elements[k].diagonal & t->mask;
    t->buckets[index].head = t->buckets[index].tail = kHashNil;
    SetProbes(t, index, kProbeEmpty, kProbeEmpty);
    PushFree(t, k);
    k = younger;
  }
  t->oldest = kHashNil;
  t->youngest = kHashNil;
  return 1;
}

int freeHash(HashDiag *t) {
  if (t->block) {
    free(t->block);
  } else {
    free(t->buckets);
    free(t->probe);
    free(t->probe_second);
    free(t->elements);
  }
  t->block = nullptr;
  t->buckets = nullptr;
  t->probe = t->probe_second = nullptr;
  t->elements = nullptr;
  t->free_list = t->oldest = t->youngest = kHashNil;
  return 1;
}

uint64_t HashMayAnswerWindowPlain(const HashDiag *t, int first, int count, int min_diagonal) {
  uint64_t marked = 0;
  for (int j = 0; j < count; j++) marked |= uint64_t(HashProbeMayAnswerMin(t, first + j, min_diagonal)) << j;
  return marked;
}

uint64_t HashMayAnswerWindow(const HashDiag *t, int first, int count, int min_diagonal) {
#if defined(__SSE2__)
  // Entries start .. start + count - 1 (rounded up to 4) exist thanks to the
  // mirror; the bits past count are dropped at the end.
  const int32_t *probe = t->probe + (first & t->mask);
  const int32_t *second = t->probe_second + (first & t->mask);
  const __m128i step = _mm_set1_epi32(4);
  __m128i diagonal = _mm_add_epi32(_mm_set1_epi32(first), _mm_setr_epi32(0, 1, 2, 3));
  const __m128i minimum = _mm_set1_epi32(min_diagonal);
  uint64_t marked = 0;
  for (int j = 0; j < count; j += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(probe + j));
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i *>(second + j));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(p, diagonal), _mm_cmplt_epi32(p, minimum)),
                                     _mm_cmpeq_epi32(q, diagonal));
    marked |= uint64_t(_mm_movemask_ps(_mm_castsi128_ps(hit))) << j;
    diagonal = _mm_add_epi32(diagonal, step);
  }
  return count < 64 ? marked & ((uint64_t(1) << count) - 1) : marked;
#else
  return HashMayAnswerWindowPlain(t, first, count, min_diagonal);
#endif
}
