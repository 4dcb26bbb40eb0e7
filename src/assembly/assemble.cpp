#include "assembly/assemble.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "assembly/align.h"
#include "assembly/hash.h"
#include "assembly/tuple.h"
#include "driver/global_var.h"
#include "driver/job.h"
#include "seeds/kword.h"
#include "stats/util.h"

int *deltashift = nullptr;

namespace {

constexpr int HANDOFF_PERIOD = 8192;  // scan positions between two hand-offs
constexpr int LOOKAHEAD = QARN_KEYS_AHEAD;
constexpr int HITS_AHEAD = QARN_HITS_AHEAD;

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

// Key of the next window of pattern p, or -1 when the bitmap tells that it
// has no run; a key with a run gets its run start fetched.
inline int NextKey(FeatureAssemble &job, int p) {
  int k = KeyScanNext(&job.keys[p].scan);
  const uint64_t *present = job.index->present[p];
  if (present && !((present[k / 64] >> (k % 64)) & 1)) return -1;
  Prefetch(&job.index->first[p][k]);
  return k;
}

// Prepares the keys of the windows first, first + 1, ... of every pattern
// in scanned[0 .. n).
void StartKeys(FeatureAssemble &job, const char *scanned, int n, int first = 0) {
  for (int p = 0; p < gp_nb_seeds; p++) {
    KeyStream &ks = job.keys[p];
    ks.windows = n - gp_seeds_span[p] + 1;
    if (ks.windows <= first) continue;
    KeyScanStart(&ks.scan, scanned, first, p);
    for (int j = first; j < first + LOOKAHEAD && j < ks.windows; j++) ks.ring[j & (LOOKAHEAD - 1)] = NextKey(job, p);
  }
}

// Progress, then the hand-off of the chain of tuple lists to alignment
// (which switches the stage clocks when it aligns something). Without any
// list the hand-off has nothing to do.
void HandOff(FeatureAssemble &job, const char *query, int query_size, const char *subject, int subject_size,
             int final_flag, int chunk, int done, int total) {
  if (job.on_progress) job.on_progress(&job, done, total);
  if (!job.first_tl->next) return;
  AlignAndFreeTable(query, query_size, subject, subject_size, final_flag, chunk, &job, &job.tuple_table);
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
void JoinChain(FeatureAssemble &job, int i, int d, int p, int u, int v) {
  intptr_t entry = getHashValue(&job.tuple_table, u);
  Tuple *t;
  if (entry != -1 && entry != kStaleTuple) {
    t = reinterpret_cast<Tuple *>(entry);
  } else {
    job.nb_chains_built++;
    TupleList *tl = CreateTupleList(job.tuple_pool);
    job.last_tl->next = tl;
    job.last_tl = tl;
    t = CreateTuple(v, u, p, job.tuple_pool);
    if (job.weighted_first) {
      int w = gp_seeds_bitweight[p];
      t->bitweight = gp_automata[w & 0xFFFF];
      t->overlap_mask = static_cast<unsigned>(w);
    }
    tl->tuples = t;
    putHashOneDiagValue(&job.tuple_table, u, reinterpret_cast<intptr_t>(t));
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
  Tuple *y = CreateTuple(i, d, p, job.tuple_pool);
  last->next = y;
  putHashOneDiagValue(&job.tuple_table, d, reinterpret_cast<intptr_t>(y));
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

// The last hit of candidate diagonal u when u may be the partner of the hit
// (i, d): it lies less than rho positions back and not after i on the
// scanned side nor on the indexed side; else -1.
inline int PartnerHit(FeatureAssemble &job, int i, int d, int u) {
  const int rho = gp_rho_stat;
  intptr_t v = getHashValueMin(&job.last_hit, u, -rho);
  if (v != -1 && v > i - rho && v <= i && v - u <= i - d) return static_cast<int>(v);
  return -1;
}

// The first candidate diagonal that passes PartnerHit, tried in order
// k = 0, 1, ..., with its last hit in *v; -1 when none passes. Up to 64
// candidates, a first branch-free test of the probe array marks the ones
// worth a look (usually none or one) and only those are tried, in the same
// order. The marks are all made before any lookup; the lookups only remove
// stale elements, which unmarks nothing that matters. When no candidate
// needs clamping the candidates are the consecutive diagonals
// d - delta - 1 .. d + delta, marked all at once; near the edges each
// clamped candidate is marked on its own.
inline int FindPartner(FeatureAssemble &job, int i, int d, int lo, int hi, int *v) {
  const int nb_candidates = 2 * gp_delta_stat + 2;
  if (nb_candidates > kProbeMirror) {
    for (int k = 0; k < nb_candidates; k++) {
      const int u = CandidateDiagonal(d, k, lo, hi);
      if ((*v = PartnerHit(job, i, d, u)) >= 0) return u;
    }
    return -1;
  }
  const int min_diagonal = -gp_rho_stat;
  const int c = gp_delta_stat + 1;
  if (d - c >= lo && d + gp_delta_stat <= hi) {
    for (uint64_t marked = HashMayAnswerWindow(&job.last_hit, d - c, nb_candidates, min_diagonal); marked;) {
      const int j = FirstMarkedSlot(marked, c);
      if ((*v = PartnerHit(job, i, d, d - c + j)) >= 0) return d - c + j;
      marked &= ~(uint64_t(1) << j);
    }
    return -1;
  }
  uint64_t marked = 0;
  for (int k = 0; k < nb_candidates; k++)
    marked |= uint64_t(HashProbeMayAnswerMin(&job.last_hit, CandidateDiagonal(d, k, lo, hi), min_diagonal)) << k;
  for (; marked; marked &= marked - 1) {
    const int u = CandidateDiagonal(d, __builtin_ctzll(marked), lo, hi);
    if ((*v = PartnerHit(job, i, d, u)) >= 0) return u;
  }
  return -1;
}

// The chaining of the hit (i, d, p) whose partner is the hit v on diagonal
// u (u < 0: none): it joins the partner's chain, or, without a partner,
// the tuple table forgets diagonal d.
inline void ChainHit(FeatureAssemble &job, int i, int d, int p, int u, int v) {
  if (u < 0)
    delHash(&job.tuple_table, d);
  else
    JoinChain(job, i, d, p, u, v);
  job.nb_seeds++;
}

// One seed hit at scan position i on diagonal d under pattern p. Shifted
// candidate diagonals are clamped into lo .. hi.
void ProcessHit(FeatureAssemble &job, int i, int d, int p, int lo, int hi) {
  int v = -1;
  const int u = FindPartner(job, i, d, lo, hi, &v);
  ChainHit(job, i, d, p, u, v);
  putHashOneDiagValue(&job.last_hit, d, i);
}

// Handles the oldest queued hit.
inline void ProcessOldestHit(FeatureAssemble &job) {
  const PendingHit &h = job.pending[job.pending_head++ & (HITS_AHEAD - 1)];
  ProcessHit(job, h.i, h.d, h.p, h.lo, h.hi);
}

// Queues a hit and handles the one HITS_AHEAD hits older. Hits are handled
// in the order they are queued; the queue gives time to fetch the table
// lines a hit reads: the last-hit probes of its candidate diagonals
// d - delta - 1 .. d + delta, its own last-hit bucket and its tuple-table
// probe. The tables are too large for the first cache levels and each hit
// lands on a random part.
// (The fetches stay in this function: a function doing nothing but
// prefetches may be dropped by the compiler as free of effects.)
inline void QueueHit(FeatureAssemble &job, int i, int d, int p, int lo, int hi) {
  const HashDiag &h = job.last_hit;
  const int first = (d - gp_delta_stat - 1) & h.mask;
  Prefetch(h.probe + first);
  Prefetch(h.probe + first + 2 * gp_delta_stat + 1);
  Prefetch(h.probe_second + first);
  Prefetch(h.probe_second + first + 2 * gp_delta_stat + 1);
  Prefetch(&h.buckets[d & h.mask]);
  Prefetch(&job.tuple_table.probe[d & job.tuple_table.mask]);
  Prefetch(&job.tuple_table.probe_second[d & job.tuple_table.mask]);
  if (job.pending_tail - job.pending_head == HITS_AHEAD) ProcessOldestHit(job);
  job.pending[job.pending_tail++ & (HITS_AHEAD - 1)] = PendingHit{i, d, p, lo, hi};
}

// Handles every queued hit (before a hand-off reads the tables).
inline void DrainHits(FeatureAssemble &job) {
  while (job.pending_head != job.pending_tail) ProcessOldestHit(job);
}

// The occurrences of the key of window i of pattern p in the query index:
// list[from .. to). Windows are taken in order from 0; the key of window
// i + LOOKAHEAD is computed (and its run start fetched), and the run of
// window i + LOOKAHEAD / 2 fetched.
inline void KeyRun(FeatureAssemble &job, int p, int i, int *from, int *to) {
  KeyStream &ks = job.keys[p];
  int k = ks.ring[i & (LOOKAHEAD - 1)];
  if (i + LOOKAHEAD < ks.windows) ks.ring[i & (LOOKAHEAD - 1)] = NextKey(job, p);
  if (i + LOOKAHEAD / 2 < ks.windows) {
    int later = ks.ring[(i + LOOKAHEAD / 2) & (LOOKAHEAD - 1)];
    if (later >= 0) Prefetch(&job.index->list[p][job.index->first[p][later]]);
  }
  if (k < 0) {
    *from = *to = 0;
    return;
  }
  *from = job.index->first[p][k];
  *to = job.index->first[p][k + 1];
}

// The hit rules: hit(d, lo, hi) for each seed hit of window i made by the
// key occurrences list[from .. to), on diagonal d, its shifted candidate
// diagonals clamped into lo .. hi. Two sequences: every occurrence o, on
// diagonal L + i - o. One sequence: the forward job pairs each window with
// windows more than gp_distdiag positions earlier, the reverse job with
// reverse-complement windows o < L - i.
struct TwoSequenceHits {
  int L;  // the diagonal offset
  template <typename Hit>
  void operator()(int i, const int *list, int from, int to, Hit hit) const {
    for (int j = from; j < to; j++) hit(L + i - list[j], i + 1, i + L);
  }
};

struct OneSequenceHits {
  int L;       // windows of the sequence
  int offset;  // the diagonal offset
  bool reverse;
  template <typename Hit>
  void operator()(int i, const int *list, int from, int to, Hit hit) const {
    const int limit = reverse ? L - i : i - gp_distdiag;
    for (int j = from; j < to; j++) {
      const int o = list[j];
      if (o >= limit) break;
      hit(i - o + offset, 1, L - 1);
    }
  }
};

// Each window i of first .. last - 1 and each pattern p whose window fits
// in the n letters: window(i, p, list, from, to) with the occurrences
// list[from .. to) of the window's key.
template <typename Window>
inline void EachWindow(FeatureAssemble &job, int n, int first, int last, Window window) {
  for (int i = first; i < last; i++)
    for (int p = 0; p < gp_nb_seeds; p++) {
      if (i + gp_seeds_span[p] > n) continue;
      int from, to;
      KeyRun(job, p, i, &from, &to);
      window(i, p, job.index->list[p], from, to);
    }
}

// The scan of a sequence of n letters, windows 0 .. windows - 1: every seed
// hit of the rule goes through the queue; hand_off(i, final_flag) runs every
// HANDOFF_PERIOD windows and once at the end, the queue drained first.
template <typename Rule, typename HandOffAt>
inline void ScanWindows(FeatureAssemble &job, const char *scanned, int n, int windows, Rule rule,
                        HandOffAt hand_off) {
  StartKeys(job, scanned, n);
  for (job.i_current = 0; job.i_current < windows; job.i_current++) {
    const int i = job.i_current;
    EachWindow(job, n, i, i + 1, [&job, rule](int i, int p, const int *list, int from, int to) {
      rule(i, list, from, to, [&job, i, p](int d, int lo, int hi) { QueueHit(job, i, d, p, lo, hi); });
    });
    if (i % HANDOFF_PERIOD == 0) {
      DrainHits(job);
      hand_off(i, 0);
    }
  }
  DrainHits(job);
  hand_off(job.i_current, 1);
}

// ---- the partner search of a block, for a thread beside the scan ----

// Queues the partner search of a hit, prefetching the last-hit lines it
// reads, and does the one HITS_AHEAD hits older.
inline void SearchOldest(FeatureAssemble &w, HitEvents *out) {
  const PendingHit &h = w.pending[w.pending_head++ & (HITS_AHEAD - 1)];
  int v = -1;
  const int u = FindPartner(w, h.i, h.d, h.lo, h.hi, &v);
  if (out->count == out->capacity) GrowHitEvents(out);
  if (u < 0) {
    out->hits[out->count++] = SearchedHit{h.d, h.i};
  } else {
    out->hits[out->count++] = SearchedHit{h.d, -1 - h.i};
    if (out->nb_partners == out->partner_capacity) GrowPartnerEvents(out);
    out->partners[out->nb_partners++] = PartnerOfHit{h.p, u, v};
  }
  putHashOneDiagValue(&w.last_hit, h.d, h.i);
}

inline void QueuePartnerSearch(FeatureAssemble &w, int i, int d, int p, int lo, int hi, HitEvents *out) {
  const HashDiag &h = w.last_hit;
  const int first = (d - gp_delta_stat - 1) & h.mask;
  Prefetch(h.probe + first);
  Prefetch(h.probe + first + 2 * gp_delta_stat + 1);
  Prefetch(h.probe_second + first);
  Prefetch(h.probe_second + first + 2 * gp_delta_stat + 1);
  Prefetch(&h.buckets[d & h.mask]);
  if (w.pending_tail - w.pending_head == HITS_AHEAD) SearchOldest(w, out);
  w.pending[w.pending_tail++ & (HITS_AHEAD - 1)] = PendingHit{i, d, p, lo, hi};
}

// The partner searches of the hits of windows start .. end - 1 in scan
// order. The last-hit table of the scan holds, for the most recently hit
// Helem diagonals, their last hit: it depends on the hits alone, and a
// partner must lie less than rho positions back, so the table rebuilt from
// the hits of the rho windows before start gives every search of the block
// the answer of the whole scan.
template <typename Rule>
void SearchBlock(FeatureAssemble &w, const ScanShape &shape, Rule rule, int start, int end, HitEvents *out) {
  resetHash(&w.last_hit);
  w.pending_head = w.pending_tail = 0;
  const int warm = std::max(0, start - gp_rho_stat);
  StartKeys(w, shape.scanned, shape.n, warm);
  EachWindow(w, shape.n, warm, start, [&w, rule](int i, int, const int *list, int from, int to) {
    rule(i, list, from, to, [&w, i](int d, int, int) { putHashOneDiagValue(&w.last_hit, d, i); });
  });
  EachWindow(w, shape.n, start, end, [&w, rule, out](int i, int p, const int *list, int from, int to) {
    rule(i, list, from, to,
         [&w, i, p, out](int d, int lo, int hi) { QueuePartnerSearch(w, i, d, p, lo, hi, out); });
  });
  while (w.pending_head != w.pending_tail) SearchOldest(w, out);
}

// ---- the scan's thread when the partner searches run beside it ----

// Chains the hits of found from hit *next and partner *partner on up to
// the first hit past position last, prefetching the tuple-table lines of
// the hits a few ahead; the cursors move past the hits chained.
inline void ChainEvents(FeatureAssemble &job, const HitEvents &found, size_t *next, size_t *partner, int last) {
  const HashDiag &t = job.tuple_table;
  size_t k = *next, q = *partner;
  for (; k < found.count; k++) {
    const SearchedHit &h = found.hits[k];
    const int at = h.at >= 0 ? h.at : -1 - h.at;
    if (at > last) break;
    if (k + HITS_AHEAD < found.count) {
      const int ahead = found.hits[k + HITS_AHEAD].d;
      Prefetch(&t.probe[ahead & t.mask]);
      Prefetch(&t.probe_second[ahead & t.mask]);
      Prefetch(&t.buckets[ahead & t.mask]);
    }
    if (h.at >= 0) {
      ChainHit(job, at, h.d, 0, -1, -1);
    } else {
      const PartnerOfHit &e = found.partners[q++];
      ChainHit(job, at, h.d, e.p, e.u, e.v);
    }
  }
  *next = k;
  *partner = q;
}

// The scan of ScanWindows with the partner searches done block by block by
// the job's partner feed: the events of each block are chained in order,
// with the hand-offs at the same positions.
template <typename HandOffAt>
void ChainFedScan(FeatureAssemble &job, const ScanShape &shape, HandOffAt hand_off) {
  PartnerFeed &feed = *job.partner_feed;
  const int block = feed.start(feed.context, &shape);
  try {
    for (int b = 0, start = 0; start < shape.windows; b++, start += block) {
      const int end = std::min(shape.windows, start + block);
      const HitEvents &found = *feed.take(feed.context, b);
      size_t next = 0, partner = 0;
      for (int h = (start + HANDOFF_PERIOD - 1) / HANDOFF_PERIOD * HANDOFF_PERIOD; h < end; h += HANDOFF_PERIOD) {
        ChainEvents(job, found, &next, &partner, h);
        job.i_current = h;
        hand_off(h, 0);
      }
      ChainEvents(job, found, &next, &partner, INT32_MAX);
      feed.release(feed.context, b);
    }
  } catch (...) {  // a run ended early (Fatal throwing): the feed stops first
    feed.finish(feed.context);
    throw;
  }
  feed.finish(feed.context);
  job.i_current = shape.windows;
  hand_off(shape.windows, 1);
}

// The scan of shape by the job: its own thread does everything, or it
// chains what its partner feed finds.
template <typename Rule, typename HandOffAt>
void Scan(FeatureAssemble &job, const ScanShape &shape, Rule rule, HandOffAt hand_off) {
  if (job.partner_feed && shape.windows > 0)
    ChainFedScan(job, shape, hand_off);
  else
    ScanWindows(job, shape.scanned, shape.n, shape.windows, rule, hand_off);
}

// The key index of the job's search: by the job's partner feed when it has
// one, else by the job's thread.
void BuildIndexOfJob(FeatureAssemble &job, QueryIndex *index, const char *indexed, int n) {
  if (job.partner_feed)
    job.partner_feed->build_index(job.partner_feed->context, index, indexed, n);
  else
    BuildQueryIndex(index, indexed, n);
}

// One pass of the single-sequence search over its n letters.
void ScanOneSequence(const char *indexed, const char *scanned, int n, FeatureAssemble &job, bool reverse,
                     QueryIndex &index) {
  const int L = n - gp_seeds_span_min + 1;
  BuildIndexOfJob(job, &index, indexed, n);
  StartSeedWorkspace(&job, &index, reverse ? L : 0, !reverse);
  const ScanShape shape{scanned, n, L, reverse ? HitRule::kSelfReverse : HitRule::kSelfForward,
                        job.diagonal_offset, &index};
  Scan(job, shape, OneSequenceHits{L, job.diagonal_offset, reverse},
       [&](int i, int final_flag) { HandOff(job, indexed, n, scanned, n, final_flag, 0, i, L - 1); });
}

int AssembleOneSequence(const char *indexed, const char *scanned, int n, FeatureAssemble &job, bool reverse) {
  QueryIndex index{};
  try {
    ScanOneSequence(indexed, scanned, n, job, reverse, index);
  } catch (...) {  // a run ended early (Fatal throwing): released as at the end
    EndSeedWorkspace(&job);
    FreeQueryIndex(&index);
    throw;
  }
  EndSeedWorkspace(&job);
  FreeQueryIndex(&index);
  return 0;
}

}  // namespace

void BuildPatternIndex(QueryIndex *index, const char *indexed, int n, int p) {
  CreateKeyList(indexed, n, &index->first[p], &index->list[p], p);
  index->present[p] = PresentKeys(index->first[p], p);
}

void BuildQueryIndex(QueryIndex *index, const char *indexed, int n) {
  for (int p = 0; p < gp_nb_seeds; p++) BuildPatternIndex(index, indexed, n, p);
}

void FreeQueryIndex(QueryIndex *index) {
  for (int p = 0; p < gp_nb_seeds; p++) {
    free(index->list[p]);
    free(index->first[p]);
    free(index->present[p]);
    index->list[p] = index->first[p] = nullptr;
    index->present[p] = nullptr;
  }
}

void StartSeedWorkspace(FeatureAssemble *job, const QueryIndex *index, int offset, bool weighted_first) {
  job->index = index;
  job->weighted_first = weighted_first;
  job->diagonal_offset = offset;
  if (!job->first_tl) job->first_tl = CreateTupleList();
  job->last_tl = job->first_tl;
  job->keys = AllocArray<KeyStream>(gp_nb_seeds > 0 ? gp_nb_seeds : 1, "keys", "StartSearch");
  job->last_hit = initHash(gp_hash_size, gp_hash_element);
  job->tuple_table = initHash(gp_hash_size, gp_hash_element);
  job->tuple_pool = static_cast<TuplePool *>(AllocOrDie(sizeof(TuplePool), "pool", "StartSearch"));
  InitTuplePool(job->tuple_pool);
  job->pending_head = job->pending_tail = 0;
  job->i_current = 0;
  StartStageClock(job);
}

void EndSeedWorkspace(FeatureAssemble *job) {
  LapStageClock(job, &job->clock_chain);
  freeHash(&job->last_hit);
  freeHash(&job->tuple_table);
  // The final hand-off leaves no list with tuples; any other list goes
  // back to the pool before the pool goes.
  // (A workspace whose set-up failed half-way may have no pool yet.)
  if (job->tuple_pool) {
    for (TupleList *current = job->first_tl->next; current;)
      FreeTupleList(&current, job->first_tl, &job->last_tl, job->tuple_pool);
    FreeTuplePool(job->tuple_pool);
    free(job->tuple_pool);
    job->tuple_pool = nullptr;
  }
  free(job->keys);
  job->keys = nullptr;
  job->index = nullptr;
}

void ScanRecord(FeatureAssemble *job, const char *query, int q, const char *record, int n_r, int chunk,
                int before, int text_size) {
  const int L = job->diagonal_offset;
  resetHash(&job->last_hit);
  resetHash(&job->tuple_table);
  const int M = n_r - gp_seeds_span_min + 1;
  const ScanShape shape{record, n_r, M, HitRule::kTwoSequences, L, job->index};
  Scan(*job, shape, TwoSequenceHits{L}, [&](int i, int final_flag) {
    const int last = final_flag ? text_size : text_size - 1;
    HandOff(*job, query, q, record, n_r, final_flag, chunk, i + before, last);
  });
}

void SearchPartnersOfBlock(FeatureAssemble *w, const ScanShape &shape, int start, int end, HitEvents *found) {
  // The counters are kept in a copy of the thread's own while the block is
  // searched: the caller's record may share a cache line with one that
  // another thread writes.
  HitEvents local = *found;
  local.count = local.nb_partners = 0;
  w->index = shape.index;
  try {
    if (shape.rule == HitRule::kTwoSequences)
      SearchBlock(*w, shape, TwoSequenceHits{shape.offset}, start, end, &local);
    else
      SearchBlock(*w, shape, OneSequenceHits{shape.windows, shape.offset, shape.rule == HitRule::kSelfReverse},
                  start, end, &local);
  } catch (...) {  // the arrays grown so far stay with the caller, who releases them
    *found = local;
    throw;
  }
  *found = local;
}

void StartPartnerWorkspace(FeatureAssemble *w) {
  w->keys = AllocArray<KeyStream>(gp_nb_seeds > 0 ? gp_nb_seeds : 1, "keys", "StartSearch");
  w->last_hit = initHash(gp_hash_size, gp_hash_element);
}

void EndPartnerWorkspace(FeatureAssemble *w) {
  if (w->last_hit.elements) freeHash(&w->last_hit);
  free(w->keys);
  w->keys = nullptr;
}

namespace {

// Doubles the room of an event array (allocation error when refused).
template <typename T>
void Grow(T **items, size_t *capacity) {
  const size_t more = *capacity ? 2 * *capacity : 4096;
  void *grown = realloc(*items, more * sizeof(T));
  if (!grown) AllocationError("events", "SearchPartners");
  *items = static_cast<T *>(grown);
  *capacity = more;
}

}  // namespace

void GrowHitEvents(HitEvents *found) { Grow(&found->hits, &found->capacity); }
void GrowPartnerEvents(HitEvents *found) { Grow(&found->partners, &found->partner_capacity); }

void FreeHitEvents(HitEvents *found) {
  free(found->hits);
  free(found->partners);
  *found = HitEvents{};
}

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
  return AssembleOneSequence(seq, seq, n, *job, false);
}

int Assemble_SingleRev(const char *rc, const char *seq, int n, FeatureAssemble *job) {
  return AssembleOneSequence(rc, seq, n, *job, true);
}

int MultiAssemble_Double(const char *query, int q, const char *text, int text_size, int nb_chunks,
                         char ** /*chunkname*/, const int *chunksize, const int *chunkstart,
                         FeatureAssemble *job) {
  QueryIndex index{};
  try {
    BuildIndexOfJob(*job, &index, query, q);
    StartSeedWorkspace(job, &index, q - gp_seeds_span_min + 1, false);
    int before = 0;  // lengths of the records already scanned
    for (int r = 0; r < nb_chunks; r++) {
      ScanRecord(job, query, q, text + chunkstart[r], chunksize[r], r, before, text_size);
      before += chunksize[r];
    }
  } catch (...) {  // a run ended early (Fatal throwing): released as at the end
    EndSeedWorkspace(job);
    FreeQueryIndex(&index);
    throw;
  }
  EndSeedWorkspace(job);
  FreeQueryIndex(&index);
  return 0;
}
