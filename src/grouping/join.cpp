#include "grouping/join.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "assembly/tuple.h"
#include "driver/global_var.h"
#include "dynprog/prdyn.h"

namespace {

long long StartDiagonal(const MA *m) { return (long long)m->query_start - m->subject_start; }
long long EndDiagonal(const MA *m) { return (long long)m->query_end - m->subject_end; }
long long TupleDiagonal(const Tuple *t) { return (long long)TupleQueryStart(t) - TupleSubjectStart(t); }

bool WithinShift(long long a, long long b) { return std::llabs(a - b) <= JoinMaxShift(); }

// The diagonal of a at query position q: that of its last tuple starting
// at or before q (its start diagonal before the first).
long long DiagonalAt(const MA *a, int q) {
  long long d = StartDiagonal(a);
  for (const Tuple *t = a->tuples; t && TupleQueryStart(t) <= q; t = t->next) d = TupleDiagonal(t);
  return d;
}

// b continues a's diagonal: its first tuple, or its start, on a's diagonal
// there, or a's end on b's diagonal there.
bool OnOneDiagonal(const MA *a, const MA *b) {
  const Tuple *first = b->tuples;
  return WithinShift(DiagonalAt(a, TupleQueryStart(first)), TupleDiagonal(first)) ||
         WithinShift(DiagonalAt(a, b->query_start), StartDiagonal(b)) ||
         WithinShift(DiagonalAt(b, a->query_end), EndDiagonal(a));
}

// b lies inside a on both sequences, starting, ending or anchored on a's
// diagonal (its first tuple on the diagonal of a's tuple there).
bool Inside(const MA *a, const MA *b) {
  if (b->query_end > a->query_end || b->subject_end > a->subject_end) return false;
  if (b->tuples && WithinShift(DiagonalAt(a, TupleQueryStart(b->tuples)), TupleDiagonal(b->tuples))) return true;
  return WithinShift(DiagonalAt(a, b->query_start), StartDiagonal(b)) ||
         WithinShift(DiagonalAt(a, b->query_end), EndDiagonal(b));
}

struct Sequences {
  const char *query;
  const char *subject;
};

Sequences SequencesOf(const JoinSides &sides, const MA *m) {
  return {m->strand == 1 ? sides.query_rc : sides.query, sides.text + sides.chunkstart[m->chunk]};
}

// Where the chains of a and b meet: a's last kept tuple, shortened by
// a_trim letters at its end, with the tuples after it dropped; then b's
// first kept tuple, shortened by b_trim letters at its start, the tuples
// before it dropped.
struct Junction {
  Tuple *a_last;
  int a_trim;
  Tuple *a_dropped;
  Tuple *b_first;
  int b_trim;
};

// a's chain cut back before b's first tuple; false when nothing of a's is left.
bool CutA(MA *a, const MA *b, Junction *j) {
  Tuple *first = b->tuples;
  const int cq = TupleQueryStart(first), cs = TupleSubjectStart(first);
  *j = {nullptr, 0, nullptr, first, 0};
  Tuple *t = a->tuples;
  for (; t && TupleQueryEnd(t) <= cq && TupleSubjectEnd(t) <= cs; t = t->next) j->a_last = t;
  if (t && TupleQueryStart(t) < cq && TupleSubjectStart(t) < cs) {
    const int trim = std::max(TupleQueryEnd(t) - cq, TupleSubjectEnd(t) - cs);
    if (t->size >= trim) {
      j->a_last = t;
      j->a_trim = trim;
      t = t->next;
    }
  }
  j->a_dropped = t;
  return j->a_last != nullptr;
}

// a's chain whole, b's cut after a's last tuple; false when nothing of b's is left.
bool CutB(MA *a, const MA *b, Junction *j) {
  Tuple *last = a->tuples;
  while (last->next) last = last->next;
  const int xq = TupleQueryEnd(last), xs = TupleSubjectEnd(last);
  *j = {last, 0, nullptr, nullptr, 0};
  Tuple *t = b->tuples;
  while (t && (TupleQueryEnd(t) <= xq || TupleSubjectEnd(t) <= xs)) t = t->next;
  if (!t) return false;
  const int trim = std::max({0, xq - TupleQueryStart(t), xs - TupleSubjectStart(t)});
  if (t->size < trim) {
    t = t->next;
    if (!t || TupleQueryStart(t) < xq || TupleSubjectStart(t) < xs) return false;
  } else {
    j->b_trim = trim;
  }
  j->b_first = t;
  return true;
}

void FreeTuples(Tuple *t, const Tuple *stop) {
  while (t != stop) {
    Tuple *next = t->next;
    FreeTuple(t);
    t = next;
  }
}

void Apply(const Junction &j, int sign) {
  j.a_last->occurrence -= sign * j.a_trim;
  j.a_last->size -= sign * j.a_trim;
  j.b_first->size -= sign * j.b_trim;
}

// Joins b to a through the junction j when it passes; true when a now holds both.
bool JoinThrough(MA *a, MA *b, const Junction &j, const JoinSides &sides) {
  const int xq = TupleQueryEnd(j.a_last) - j.a_trim, xs = TupleSubjectEnd(j.a_last) - j.a_trim;
  const int cq = TupleQueryStart(j.b_first) + j.b_trim, cs = TupleSubjectStart(j.b_first) + j.b_trim;
  if ((long long)(cq - xq + 1) * (cs - xs + 1) > kJoinMaxCells) return false;
  const Sequences seq = SequencesOf(sides, a);
  // Pieces that overlap on both sequences aligned every letter of the
  // junction already; between pieces apart, it must pass the X-drop rule.
  const bool overlapping = b->query_start < a->query_end && b->subject_start < a->subject_end;
  if (!overlapping && alignment_SG_drop(seq.query, xq, cq - xq, seq.subject, xs, cs - xs) > gp_xdrop) return false;

  const MA before = *a;
  Apply(j, 1);
  j.a_last->next = j.b_first;
  a->query_end = b->query_end;
  a->subject_end = b->subject_end;
  alignment_SG_score_on_MA(seq.query, seq.subject, a, 0);
  if (a->blastscore <= before.blastscore || a->blastscore <= b->blastscore) {
    Apply(j, -1);
    j.a_last->next = j.a_dropped;
    *a = before;
    return false;
  }
  FreeTuples(j.a_dropped, nullptr);
  FreeTuples(b->tuples, j.b_first);
  b->tuples = nullptr;
  return true;
}

// Joins b to a, its chain met at b's first tuple or else at a's last.
bool Join(MA *a, MA *b, const JoinSides &sides) {
  if (!a->tuples || !b->tuples) return false;
  if (!OnOneDiagonal(a, b)) return false;
  Junction j;
  if (CutA(a, b, &j)) return JoinThrough(a, b, j, sides);
  return CutB(a, b, &j) && JoinThrough(a, b, j, sides);
}

bool Precedes(const MA *a, const MA *b) {
  if (a->strand != b->strand) return a->strand < b->strand;
  if (a->chunk != b->chunk) return a->chunk < b->chunk;
  if (a->query_start != b->query_start) return a->query_start < b->query_start;
  if (a->subject_start != b->subject_start) return a->subject_start < b->subject_start;
  // from one start, the longer first: it may hold the shorter
  if (a->query_end != b->query_end) return a->query_end > b->query_end;
  return a->subject_end > b->subject_end;
}

bool SameRun(const MA *a, const MA *b) { return a->strand == b->strand && a->chunk == b->chunk; }

// Whether b may join a: close to a's end on both sequences and ending
// beyond it on both (b starts after a on both).
bool MayJoin(const MA *a, const MA *b) {
  return b->query_end > a->query_end && b->subject_end > a->subject_end &&
         b->query_start - a->query_end <= kJoinMaxGap && b->subject_start - a->subject_end <= kJoinMaxGap;
}

}  // namespace

int JoinMaxShift() {
  const long long open = gp_cost_gap_opened, ext = gp_cost_gap_continued;
  if (open > gp_xdrop) return 0;
  if (ext <= 0) return kJoinMaxGap;
  return int(std::min<long long>(1 + (gp_xdrop - open) / ext, kJoinMaxGap));
}

void JoinColinearPieces(MA **first, MA **last, const JoinSides &sides) {
  std::vector<MA *> pieces;
  for (MA *m = *first; m; m = m->next) pieces.push_back(m);
  std::vector<MA *> by_start = pieces;
  std::stable_sort(by_start.begin(), by_start.end(), Precedes);
  std::vector<MA *> gone;  // joined into or absorbed by another
  std::vector<MA *> open;  // joined alignments that later pieces may still reach
  for (size_t k = 0; k < by_start.size(); k++) {
    MA *b = by_start[k];
    if (k > 0 && !SameRun(by_start[k - 1], b)) open.clear();
    open.erase(std::remove_if(open.begin(), open.end(),
                              [b](const MA *a) { return (long long)a->query_end + kJoinMaxGap < b->query_start; }),
               open.end());
    bool taken = false;
    for (size_t i = open.size(); i-- > 0 && !taken;) {
      MA *a = open[i];
      if (b->subject_start < a->subject_start) continue;
      taken = Inside(a, b) || (MayJoin(a, b) && Join(a, b, sides));
    }
    if (taken)
      gone.push_back(b);
    else
      open.push_back(b);
  }
  if (gone.empty()) return;
  std::sort(gone.begin(), gone.end());
  MA *head = nullptr, *tail = nullptr;
  MAList kept{head, tail};
  for (MA *m : pieces) {
    if (std::binary_search(gone.begin(), gone.end(), m))
      FreeMA(m);
    else
      kept.Append(m, m);
  }
  *first = head;
  *last = tail;
}
