#include "assembly/align.h"

#include <algorithm>
#include <cstdint>

#include "assembly/hash.h"
#include "assembly/tuple.h"
#include "driver/global_var.h"
#include "driver/job.h"
#include "dynprog/prdyn.h"

namespace {

// Everything one AlignTuples call works with.
struct Chain {
  TupleList *tl;
  const char *query;
  int query_size;
  const char *subject;
  int subject_size;
  int chunk;
  FeatureAssemble *job;
  int offset;
};

// Ungapped score of the tuple's own positions.
int TupleScore(const Chain &ch, const Tuple *x) {
  return -alignment_SG_Strait(ch.query, TupleQueryStart(x, ch.offset) - 1, ch.subject,
                              TupleSubjectStart(x) - 1, TupleLength(x) + 1, ch.job);
}

// Score of the stretch between c and x (both gaps at least 1): ungapped on
// one diagonal, banded otherwise, with a bound that lets the band give up
// once the chain would drop by more than gp_xdrop anyway.
int GapScore(const Chain &ch, const Tuple *c, int query_gap, int subject_gap, int next_score) {
  int q = TupleQueryEnd(c, ch.offset) - 1, s = TupleSubjectEnd(c) - 1;
  if (query_gap == subject_gap) return -alignment_SG_Strait(ch.query, q, ch.subject, s, query_gap + 1, ch.job);
  return -alignment_SG_Border(ch.query, q, query_gap + 1, ch.subject, s, subject_gap + 1,
                              gp_xdrop + next_score + 1, ch.job, ch.query_size, ch.subject_size);
}

// Extends the segment first .. last at both ends and keeps it as an MA
// when the final score beats gp_minscore; otherwise its tuples stay in the
// list and are released with it.
void Emit(const Chain &ch, Tuple *first, Tuple *last, int chain_score) {
  int qa = TupleQueryStart(first, ch.offset), sa = TupleSubjectStart(first);
  int qb = TupleQueryEnd(last, ch.offset), sb = TupleSubjectEnd(last);
  int rho = gp_rho_stat;
  int left_cost = 0, right_cost = 0;
  left_alignment_SG(ch.query, qa, std::min(rho, qa), ch.subject, sa, std::min(rho, sa), gp_xdrop, &left_cost,
                    &qa, &sa, ch.job);
  right_alignment_SG(ch.query, qb, std::min(rho, ch.query_size - qb), ch.subject, sb,
                     std::min(rho, ch.subject_size - sb), gp_xdrop, &right_cost, &qb, &sb, ch.job);
  int score = chain_score - left_cost - right_cost;
  if (score > gp_minscore)
    CreateMA(qa, sa, qb, sb, ch.tl, first, last, score, ch.job->strand, ch.chunk, &ch.job->first_MA,
             &ch.job->last_MA, ch.offset, ch.job->tuple_pool);
}

// Makes both gaps between c and x at least 1 by starting x later (its size
// shrinks by one per position). Returns false when x cannot be kept: it ends
// before c on either sequence, or would have to shrink below size 0.
bool TrimOverlap(const Chain &ch, const Tuple *c, Tuple *x, int subject_gap, int query_gap) {
  if (TupleQueryEnd(x, ch.offset) < TupleQueryEnd(c, ch.offset) || TupleSubjectEnd(x) < TupleSubjectEnd(c))
    return false;
  int shrink = 1 - std::min(subject_gap, query_gap);
  if (x->size < shrink) return false;
  x->size -= shrink;
  return true;
}

// True when a tuple of the list may still be joined by a hit of the scan.
bool IsYoung(const TupleList *tl, int limit) {
  for (const Tuple *t = tl->tuples; t; t = t->next)
    if (t->occurrence > limit) return true;
  return false;
}

// Marks the entries of the tuple table that name a tuple of tl as stale.
// The value is overwritten in place: an update or a removal would move the
// entry in the recycling order or free its element.
void ForgetTuples(HashDiag *tuple_table, const TupleList *tl) {
  for (const Tuple *t = tl->tuples; t; t = t->next) {
    int32_t e = HashFind(tuple_table, t->distance);
    if (e != kHashNil && tuple_table->elements[e].value == reinterpret_cast<intptr_t>(t))
      tuple_table->elements[e].value = kStaleTuple;
  }
}

}  // namespace

int SeedWeight(const TupleList *tl) {
  const Tuple *t = tl->tuples;
  if (!t) return 0;
  int f = 0, reference = t->distance;
  for (; t; t = t->next) {
    if (t->distance == reference) {
      f += t->bitweight;
    } else {
      f = std::max(f, t->bitweight);
      reference = t->distance;
    }
  }
  return f;
}

int AlignTuples(TupleList *tl, const char *query, int query_size, const char *subject, int subject_size,
                int chunk, FeatureAssemble *job) {
  Chain ch{tl, query, query_size, subject, subject_size, chunk, job, job->diagonal_offset};
  Tuple *c = tl->tuples;
  if (!c) return 0;
  Tuple *segment_start = c, *best_first = c, *best_last = c;
  bool has_best = true;
  int running = TupleScore(ch, c);
  int best = running;
  Tuple *x = c->next;
  while (x) {
    int subject_gap = TupleSubjectStart(x) - TupleSubjectEnd(c);
    int query_gap = TupleQueryStart(x, ch.offset) - TupleQueryEnd(c, ch.offset);
    if (subject_gap <= 0 || query_gap <= 0) {
      if (!TrimOverlap(ch, c, x, subject_gap, query_gap)) {
        c->next = x->next;
        FreeTuple(x, job->tuple_pool);
        x = c->next;
      }
      continue;
    }
    int n = TupleScore(ch, x);
    running += GapScore(ch, c, query_gap, subject_gap, n) + n;
    c = x;
    if (running >= std::max(best, 0)) {
      best_first = segment_start;
      best_last = x;
      best = running;
      has_best = true;
    }
    if (running + gp_xdrop < best) {
      // The best segment ends before c, so cutting it out leaves the walk intact.
      if (has_best) Emit(ch, best_first, best_last, best);
      segment_start = x;
      running = n;
      has_best = n >= 0;
      best = has_best ? n : 0;
      best_first = best_last = x;
    }
    x = c->next;
  }
  if (has_best) Emit(ch, best_first, best_last, best);
  return 0;
}

int AlignAndFreeTable(const char *query, int query_size, const char *subject, int subject_size,
                      int final_flag, int chunk, FeatureAssemble *job, HashDiag *tuple_table) {
  int young_budget = 8;
  int young_limit = job->i_current - gp_rho_stat - gp_delta_stat - gp_seeds_span_min;
  TupleList *previous = job->first_tl;
  TupleList *current = job->first_tl;
  // The stage clocks switch only around hand-offs that align something:
  // most hand-offs of short records have nothing to align.
  bool aligning = false;
  while (current) {
    if (!current->tuples || (final_flag != 1 && IsYoung(current, young_limit))) {
      if (current->tuples && --young_budget == 0) break;
      previous = current;
      current = current->next;
      continue;
    }
    if (tuple_table) ForgetTuples(tuple_table, current);
    if (SeedWeight(current) >= 2 * gp_minimum_score_seeds) {
      job->nb_chains_tested++;
      if (job->hand_over) {
        job->hand_over(job, current, query, query_size, subject, subject_size, chunk);
      } else {
        if (!aligning) LapStageClock(job, &job->clock_chain);
        aligning = true;
        AlignTuples(current, query, query_size, subject, subject_size, chunk, job);
      }
    }
    FreeTupleList(&current, previous, &job->last_tl, job->tuple_pool);
  }
  if (aligning) LapStageClock(job, &job->clock_align);
  return 0;
}
