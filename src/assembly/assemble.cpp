#include "assembly/assemble.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "assembly/align.h"
#include "assembly/hash.h"
#include "assembly/tuple.h"
#include "driver/global_var.h"
#include "driver/main.h"
#include "output/display.h"
#include "seeds/kword.h"
#include "stats/util.h"

int *deltashift = nullptr;

namespace {

constexpr int HANDOFF_PERIOD = 8192;  // scan positions between two hand-offs
constexpr int LOOKAHEAD = 16;         // keys computed ahead of the scan (power of two)
constexpr int HITS_AHEAD = 8;         // seed hits queued ahead of their handling (power of two)

// Asks for the cache line of p ahead of its use (the key index is too large
// for the cache, and its reads are the scan's main cost).
inline void Prefetch(const void *p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// Keys of the scanned windows of one pattern, computed LOOKAHEAD windows
// ahead so that their index entries can be fetched before they are needed.
struct KeyStream {
  KeyScan scan;
  int windows;             // windows of the pattern in the scanned sequence
  int ring[LOOKAHEAD];     // slot j & (LOOKAHEAD - 1): key of window j, -1 for one without a run
};

// A seed hit waiting for its turn: scan position, diagonal, pattern and the
// clamping range of its shifted candidate diagonals.
struct PendingHit {
  int i, d, p, lo, hi;
};

// State of one seed-assembly job besides its FeatureAssemble record.
struct Search {
  FeatureAssemble *job;
  int *first[QARN_MAX_SEEDS];  // key index of the query side, per pattern
  int *list[QARN_MAX_SEEDS];
  uint64_t *present[QARN_MAX_SEEDS];  // bit k set when key k has a run; null: not used
  HashDiag last_hit;      // diagonal -> scan position of its last hit
  HashDiag tuple_table;   // diagonal -> most recent Tuple created on it, or kStaleTuple
  KeyStream *keys;        // keys of the scanned side, per pattern
  bool weighted_first;    // forward single-sequence rule for a list's first tuple
  PendingHit pending[HITS_AHEAD];  // hits queued in scan order, oldest at pending_head
  unsigned pending_head;           // counters taken modulo HITS_AHEAD
  unsigned pending_tail;
  clock_t mark;           // reference of the processor clock
};

// Keys with a non-empty run, one bit each, when at most a quarter of the
// keys have one (a short query): the scan then tests the bitmap, small
// enough for the cache, instead of reading the run table for every window.
// Null when most keys occur.
uint64_t *PresentKeys(const int *first, int p) {
  const size_t nb_keys = size_t(1) << gp_seeds_bitweight[p];
  size_t used = 0;
  for (size_t k = 0; k < nb_keys; k++) used += first[k + 1] > first[k];
  if (used > nb_keys / 4) return nullptr;
  uint64_t *bits = CallocArray<uint64_t>((nb_keys + 63) / 64, "present", "StartSearch");
  for (size_t k = 0; k < nb_keys; k++)
    if (first[k + 1] > first[k]) bits[k / 64] |= uint64_t(1) << (k % 64);
  return bits;
}

// Index of the query side, tables, head tuple list and clock.
void StartSearch(Search &s, FeatureAssemble *job, const char *indexed, int n, int offset,
                 bool weighted_first) {
  s.job = job;
  s.weighted_first = weighted_first;
  job->diagonal_offset = offset;
  job->first_tl = job->last_tl = CreateTupleList();
  for (int p = 0; p < gp_nb_seeds; p++) {
    CreateKeyList(indexed, n, &s.first[p], &s.list[p], p);
    s.present[p] = PresentKeys(s.first[p], p);
  }
  s.keys = AllocArray<KeyStream>(gp_nb_seeds > 0 ? gp_nb_seeds : 1, "keys", "StartSearch");
  s.last_hit = initHash(gp_hash_size, gp_hash_element);
  s.tuple_table = initHash(gp_hash_size, gp_hash_element);
  s.mark = clock();
  s.pending_head = s.pending_tail = 0;
  job->i_current = 0;
}

// Adds the processor time elapsed since the reference to *clock_sum and
// takes a new reference.
void Lap(Search &s, double *clock_sum) {
  clock_t now = clock();
  *clock_sum += static_cast<double>(now - s.mark);
  s.mark = now;
}

// Frees what the search owns; the scan time since the last hand-off that
// aligned something counts as chaining.
void EndSearch(Search &s) {
  Lap(s, &s.job->clock_chain);
  freeHash(&s.last_hit);
  freeHash(&s.tuple_table);
  for (int p = 0; p < gp_nb_seeds; p++) {
    free(s.list[p]);
    free(s.first[p]);
    free(s.present[p]);
  }
  free(s.keys);
}

// Key of the next window of pattern p, or -1 when the bitmap tells that it
// has no run; a key with a run gets its run start fetched.
inline int NextKey(Search &s, int p) {
  int k = KeyScanNext(&s.keys[p].scan);
  const uint64_t *present = s.present[p];
  if (present && !((present[k / 64] >> (k % 64)) & 1)) return -1;
  Prefetch(&s.first[p][k]);
  return k;
}

// Prepares the keys of the windows of every pattern in scanned[0 .. n).
void StartKeys(Search &s, const char *scanned, int n) {
  for (int p = 0; p < gp_nb_seeds; p++) {
    KeyStream &ks = s.keys[p];
    ks.windows = n - gp_seeds_span[p] + 1;
    if (ks.windows <= 0) continue;
    KeyScanStart(&ks.scan, scanned, 0, p);
    for (int j = 0; j < LOOKAHEAD && j < ks.windows; j++) ks.ring[j] = NextKey(s, p);
  }
}

// Progress, then the hand-off of the chain of tuple lists to alignment,
// each timed into its clock. Without any list the hand-off has nothing to
// do, and its time (none) goes on counting as chaining.
void HandOff(Search &s, const char *query, int query_size, const char *subject, int subject_size,
             int final_flag, int chunk, int done, int total) {
  Display_Progress(done, total, s.job);
  if (!s.job->first_tl->next) return;
  Lap(s, &s.job->clock_chain);
  AlignAndFreeTable(query, query_size, subject, subject_size, final_flag, chunk, s.job, &s.tuple_table);
  Lap(s, &s.job->clock_align);
}

// The overlap mask shifted left by s positions; shifts of 32 or more lose
// every bit.
inline unsigned ShiftMask(unsigned mask, int s) { return s < 32 ? mask << s : 0u; }

// Adds the hit at i of pattern p to tuple x, which it overlaps or touches.
inline void ExtendTuple(Tuple *x, int i, int p) {
  int s = i - x->occurrence;
  unsigned w = static_cast<unsigned>(gp_seeds_bitweight[p]);
  unsigned shifted = ShiftMask(x->overlap_mask, s);
  x->seed = p;
  x->size += s;
  x->bitweight += gp_automata[(w & ~shifted) & 0xFFFF];
  x->overlap_mask = (w | shifted) & 0xFFFF;
  x->occurrence = i;
}

// Joins the hit (i, d, p) to the chain of its partner, the hit recorded at
// v on diagonal u: from the partner diagonal's tuple (or a new list whose
// first tuple stands for the partner hit), extends the first tuple of d that
// the hit overlaps, or appends a new tuple to the list.
void JoinChain(Search &s, int i, int d, int p, int u, int v) {
  intptr_t entry = getHashValue(&s.tuple_table, u);
  Tuple *t;
  if (entry != -1 && entry != kStaleTuple) {
    t = reinterpret_cast<Tuple *>(entry);
  } else {
    s.job->nb_chains_built++;
    TupleList *tl = CreateTupleList();
    s.job->last_tl->next = tl;
    s.job->last_tl = tl;
    t = CreateTuple(v, u, p);
    if (s.weighted_first) {
      int w = gp_seeds_bitweight[p];
      t->bitweight = gp_automata[w & 0xFFFF];
      t->overlap_mask = static_cast<unsigned>(w);
    }
    tl->tuples = t;
    putHashOneDiagValue(&s.tuple_table, u, reinterpret_cast<intptr_t>(t));
  }
  int span = gp_seeds_span[p];
  Tuple *last = t;
  for (Tuple *x = t; x; x = x->next) {
    if (x->distance == d && i - x->occurrence <= span) {
      ExtendTuple(x, i, p);
      return;
    }
    last = x;
  }
  Tuple *y = CreateTuple(i, d, p);
  last->next = y;
  putHashOneDiagValue(&s.tuple_table, d, reinterpret_cast<intptr_t>(y));
}

// Candidate k of a hit on diagonal d: d itself for k = 0, else d shifted by
// deltashift[k] and clamped into lo .. hi.
inline int CandidateDiagonal(int d, int k, int lo, int hi) {
  if (k == 0) return d;
  int u = d + deltashift[k];
  if (u > hi) u = hi;
  if (u < lo) u = lo;
  return u;
}

// Tries candidate diagonal u as the partner of the hit (i, d, p): its last
// hit must lie less than rho positions back and not after i on the scanned
// side nor on the indexed side. Joins the chain on success.
inline bool TryPartner(Search &s, int i, int d, int p, int u) {
  const int rho = gp_rho_stat;
  intptr_t v = getHashValueMin(&s.last_hit, u, -rho);
  if (v != -1 && v > i - rho && v <= i && v - u <= i - d) {
    JoinChain(s, i, d, p, u, static_cast<int>(v));
    return true;
  }
  return false;
}

// The first candidate that passes TryPartner, tried in order k = 0, 1, ...,
// or -1. Up to 64 candidates, a first branch-free test of the probe array
// marks the ones worth a look (usually none or one) and only those are
// tried, in the same order. The marks are all made before any lookup; the
// lookups only remove stale elements, which unmarks nothing that matters.
// When no candidate needs clamping the candidates are the consecutive
// diagonals d - delta - 1 .. d + delta, marked all at once; near the edges
// each clamped candidate is marked on its own.
inline int FindPartner(Search &s, int i, int d, int p, int lo, int hi) {
  const int nb_candidates = 2 * gp_delta_stat + 2;
  if (nb_candidates > kProbeMirror) {
    for (int k = 0; k < nb_candidates; k++)
      if (TryPartner(s, i, d, p, CandidateDiagonal(d, k, lo, hi))) return k;
    return -1;
  }
  const int min_diagonal = -gp_rho_stat;
  const int c = gp_delta_stat + 1;
  if (d - c >= lo && d + gp_delta_stat <= hi) {
    for (uint64_t marked = HashMayAnswerWindow(&s.last_hit, d - c, nb_candidates, min_diagonal); marked;) {
      const int j = FirstMarkedSlot(marked, c);
      if (TryPartner(s, i, d, p, d - c + j)) return CandidateOfSlot(j, c);
      marked &= ~(uint64_t(1) << j);
    }
    return -1;
  }
  uint64_t marked = 0;
  for (int k = 0; k < nb_candidates; k++)
    marked |= uint64_t(HashProbeMayAnswerMin(&s.last_hit, CandidateDiagonal(d, k, lo, hi), min_diagonal)) << k;
  for (; marked; marked &= marked - 1) {
    int k = __builtin_ctzll(marked);
    if (TryPartner(s, i, d, p, CandidateDiagonal(d, k, lo, hi))) return k;
  }
  return -1;
}

// One seed hit at scan position i on diagonal d under pattern p. Shifted
// candidate diagonals are clamped into lo .. hi.
void ProcessHit(Search &s, int i, int d, int p, int lo, int hi) {
  if (FindPartner(s, i, d, p, lo, hi) < 0) delHash(&s.tuple_table, d);
  s.job->nb_seeds++;
  putHashOneDiagValue(&s.last_hit, d, i);
}

// Handles the oldest queued hit.
inline void ProcessOldestHit(Search &s) {
  const PendingHit &h = s.pending[s.pending_head++ & (HITS_AHEAD - 1)];
  ProcessHit(s, h.i, h.d, h.p, h.lo, h.hi);
}

// Queues a hit and handles the one HITS_AHEAD hits older. Hits are handled
// in the order they are queued; the queue gives time to fetch the table
// lines a hit reads: the last-hit probes of its candidate diagonals
// d - delta - 1 .. d + delta, its own last-hit bucket and its tuple-table
// probe. The tables are too large for the first cache levels and each hit
// lands on a random part.
// (The fetches stay in this function: a function doing nothing but
// prefetches may be dropped by the compiler as free of effects.)
inline void QueueHit(Search &s, int i, int d, int p, int lo, int hi) {
  const HashDiag &h = s.last_hit;
  const int32_t *window = h.probe + ((d - gp_delta_stat - 1) & h.mask);
  Prefetch(window);
  Prefetch(window + 2 * gp_delta_stat + 1);
  Prefetch(&h.buckets[d & h.mask]);
  Prefetch(&s.tuple_table.probe[d & s.tuple_table.mask]);
  if (s.pending_tail - s.pending_head == HITS_AHEAD) ProcessOldestHit(s);
  s.pending[s.pending_tail++ & (HITS_AHEAD - 1)] = PendingHit{i, d, p, lo, hi};
}

// Handles every queued hit (before a hand-off reads the tables).
inline void DrainHits(Search &s) {
  while (s.pending_head != s.pending_tail) ProcessOldestHit(s);
}

// The occurrences of the key of window i of pattern p in the query index:
// list[from .. to). Windows are taken in order from 0; the key of window
// i + LOOKAHEAD is computed (and its run start fetched), and the run of
// window i + LOOKAHEAD / 2 fetched.
inline void KeyRun(Search &s, int p, int i, int *from, int *to) {
  KeyStream &ks = s.keys[p];
  int k = ks.ring[i & (LOOKAHEAD - 1)];
  if (i + LOOKAHEAD < ks.windows) ks.ring[i & (LOOKAHEAD - 1)] = NextKey(s, p);
  if (i + LOOKAHEAD / 2 < ks.windows) {
    int later = ks.ring[(i + LOOKAHEAD / 2) & (LOOKAHEAD - 1)];
    if (later >= 0) Prefetch(&s.list[p][s.first[p][later]]);
  }
  if (k < 0) {
    *from = *to = 0;
    return;
  }
  *from = s.first[p][k];
  *to = s.first[p][k + 1];
}

// One pass of the single-sequence search: the forward job pairs each window
// with windows more than gp_distdiag positions earlier, the reverse job with
// reverse-complement windows o < L - i.
int AssembleOneSequence(const char *indexed, const char *scanned, int n, FeatureAssemble *job,
                        bool reverse) {
  const int L = n - gp_seeds_span_min + 1;
  Search s;
  StartSearch(s, job, indexed, n, reverse ? L : 0, !reverse);
  const int offset = job->diagonal_offset;
  StartKeys(s, scanned, n);
  for (job->i_current = 0; job->i_current < L; job->i_current++) {
    const int i = job->i_current;
    const int limit = reverse ? L - i : i - gp_distdiag;
    for (int p = 0; p < gp_nb_seeds; p++) {
      if (i + gp_seeds_span[p] > n) continue;
      int from, to;
      KeyRun(s, p, i, &from, &to);
      const int *list = s.list[p];
      for (int j = from; j < to; j++) {
        int o = list[j];
        if (o >= limit) break;
        QueueHit(s, i, i - o + offset, p, 1, L - 1);
      }
    }
    if (i % HANDOFF_PERIOD == 0) {
      DrainHits(s);
      HandOff(s, indexed, n, scanned, n, 0, 0, i, L - 1);
    }
  }
  DrainHits(s);
  HandOff(s, indexed, n, scanned, n, 1, 0, job->i_current, L - 1);
  EndSearch(s);
  return 0;
}

// Scans one subject record as an independent search (tables emptied first).
void ScanRecord(Search &s, const char *query, int q, const char *record, int n_r, int chunk, int before,
                int text_size) {
  FeatureAssemble *job = s.job;
  const int L = job->diagonal_offset;
  resetHash(&s.last_hit);
  resetHash(&s.tuple_table);
  const int M = n_r - gp_seeds_span_min + 1;
  StartKeys(s, record, n_r);
  for (job->i_current = 0; job->i_current < M; job->i_current++) {
    const int i = job->i_current;
    for (int p = 0; p < gp_nb_seeds; p++) {
      if (i + gp_seeds_span[p] > n_r) continue;
      int from, to;
      KeyRun(s, p, i, &from, &to);
      const int *list = s.list[p];
      for (int j = from; j < to; j++) QueueHit(s, i, L + i - list[j], p, i + 1, i + L);
    }
    if (i % HANDOFF_PERIOD == 0) {
      DrainHits(s);
      HandOff(s, query, q, record, n_r, 0, chunk, i + before, text_size - 1);
    }
  }
  DrainHits(s);
  HandOff(s, query, q, record, n_r, 1, chunk, job->i_current + before, text_size);
}

}  // namespace

int CandidateOfSlot(int j, int c) { return j == c ? 0 : j < c ? 2 * (c - j) - 1 : 2 * (j - c); }

int FirstMarkedSlot(uint64_t marked, int c) {
  if ((marked >> c) & 1) return c;
  const uint64_t below = marked & ((uint64_t(1) << c) - 1), above = marked >> (c + 1);
  const int down = below ? c - (63 - __builtin_clzll(below)) : INT32_MAX;
  const int up = above ? __builtin_ctzll(above) + 1 : INT32_MAX;
  return down <= up ? c - down : c + up;
}

int FirstMarkedSlotPlain(uint64_t marked, int c) {
  for (int k = 0; k <= 2 * c; k++) {
    const int j = k == 0 ? c : k % 2 ? c - (k + 1) / 2 : c + k / 2;
    if (j < 64 && ((marked >> j) & 1)) return j;
  }
  return -1;
}

int initialise_deltashift() {
  const int count = 2 * gp_delta_stat + 3;
  free(deltashift);  // a new delta (tests) replaces the table
  deltashift = AllocArray<int>(count, "deltashift", "\"initialise_deltashift\"");
  for (int k = 0; k < count; k++) deltashift[k] = (k % 2 == 0 ? 1 : -1) * ((k + 1) / 2);
  return 0;
}

int Assemble_Single(const char *seq, int n, FeatureAssemble *job) {
  return AssembleOneSequence(seq, seq, n, job, false);
}

int Assemble_SingleRev(const char *rc, const char *seq, int n, FeatureAssemble *job) {
  return AssembleOneSequence(rc, seq, n, job, true);
}

int MultiAssemble_Double(const char *query, int q, const char *text, int text_size, int nb_chunks,
                         char ** /*chunkname*/, const int *chunksize, const int *chunkstart,
                         FeatureAssemble *job) {
  Search s;
  StartSearch(s, job, query, q, q - gp_seeds_span_min + 1, false);
  int before = 0;  // lengths of the records already scanned
  for (int r = 0; r < nb_chunks; r++) {
    ScanRecord(s, query, q, text + chunkstart[r], chunksize[r], r, before, text_size);
    before += chunksize[r];
  }
  EndSearch(s);
  return 0;
}
