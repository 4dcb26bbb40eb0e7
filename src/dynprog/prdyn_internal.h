// Helpers shared by the files of the prdyn unit: substitution cost lookup,
// capped addition that keeps every sum involving INF inside 32 bits, and
// the exact global alignment of two stretches with its traceback (used by
// rescoring, statistics and rendering alike).
#ifndef QARN_DYNPROG_PRDYN_INTERNAL_H
#define QARN_DYNPROG_PRDYN_INTERNAL_H

#include <algorithm>
#include <cstdlib>

#include "assembly/tuple.h"
#include "driver/global_var.h"
#include "dynprog/prdyn.h"

namespace prdyn {

// cost(a, b): first-sequence (query) code a, second-sequence code b.
inline int Cost(char a, char b) { return gp_substitution_matrix[a & 15][b & 15]; }

// Sum of two values that are both at most INF, capped at INF. Two such
// values add up to at most 2 * INF < 2^31, so nothing overflows; capping
// keeps every stored state at most INF, however long a chain of
// unreachable states grows.
inline int CappedAdd(int a, int b) {
  const int s = a + b;
  return s < INF ? s : INF;
}

// Gap costs as the dynamic programming uses them: capped at INF so that
// they obey CappedAdd's precondition even with huge -G values.
inline int GapOpen() { return std::min(gp_cost_gap_opened, INF); }
inline int GapExtend() { return std::min(gp_cost_gap_continued, INF); }

// Steps of a stretch alignment path, walked forwards from (0, 0).
enum Step : unsigned char {
  kDiagonal = 0,  // a letter of each stretch
  kRight = 1,     // a letter of the first stretch against a gap
  kDown = 2,      // a letter of the second stretch against a gap
};

// One best global alignment of s1[p1 .. p1+L1) with s2[p2 .. p2+L2).
// steps[0 .. nsteps) is the path in forward order; it is shorter than
// L1 + L2 only if the traceback failed (the warning has been written).
// The caller releases steps with free().
struct StretchPath {
  int cost;
  int nsteps;
  unsigned char *steps;
};

// Fills the tables, traces the path back and returns it. `routine` names
// the caller in the allocation message and in traceback warnings.
StretchPath AlignStretch(const char *s1, int p1, int L1, const char *s2, int p2, int L2,
                         const char *routine);

// The X-drop extensions of left_alignment_SG / right_alignment_SG one cell
// after the other (the reference of their four-cells-at-once loop).
void XdropExtendPlain(bool left, const char *s1, int p1, int m1, const char *s2, int p2, int m2, int X,
                      int *cost, int *e1, int *e2, const FeatureAssemble *job);

// Cost of the best global alignment only, with two rolling rows.
int StretchCost(const char *s1, int p1, int L1, const char *s2, int p2, int L2);

// First-sequence start, second-sequence start and length of an MA tuple,
// with the diagonal offset O (0 for MAs, whose tuples carry no job offset).
struct TupleGeometry {
  int qs, ss, len;
};
inline TupleGeometry Geometry(const Tuple *t, int O) {
  return {TupleQueryStart(t, O), TupleSubjectStart(t), TupleLength(t)};
}

// The pieces of an MA in walk order: the leading stretch, each tuple and
// the stretch after it, the trailing stretch. `stretch` receives (q, L1,
// s, L2); `tuple` receives (qs, ss, len). An MA without tuples (absorbed by
// the grouping sweep) is one stretch from its starts to its ends.
template <typename OnStretch, typename OnTuple>
void WalkMA(const MA *ma, int O, OnStretch stretch, OnTuple tuple) {
  const Tuple *t = ma->tuples;
  if (!t) {
    stretch(ma->query_start, ma->query_end - ma->query_start, ma->subject_start,
            ma->subject_end - ma->subject_start);
    return;
  }
  TupleGeometry x = Geometry(t, O);
  const int a = x.qs - ma->query_start, b = x.ss - ma->subject_start;
  if (a > 0 && b > 0) stretch(ma->query_start, a, ma->subject_start, b);
  for (;; t = t->next) {
    x = Geometry(t, O);
    tuple(x.qs, x.ss, x.len);
    if (!t->next) break;
    const TupleGeometry y = Geometry(t->next, O);
    stretch(x.qs + x.len, y.qs - (x.qs + x.len), x.ss + x.len, y.ss - (x.ss + x.len));
  }
  const int qe = x.qs + x.len, se = x.ss + x.len;
  const int ta = ma->query_end - qe, tb = ma->subject_end - se;
  if (ta > 0 && tb > 0) stretch(qe, ta, se, tb);
}

// Every column of one best global alignment of s1[p1 .. p1+L1) with
// s2[p2 .. p2+L2), in order: visit(step, i, j) with i and j the indexes in
// s1 and s2 of the column's letters (on the side of a gap, of the letter
// that follows it). Returns the alignment's cost. `routine` as for
// AlignStretch.
template <typename Visit>
int WalkStretchColumns(const char *s1, int p1, int L1, const char *s2, int p2, int L2, const char *routine,
                       Visit visit) {
  const StretchPath path = AlignStretch(s1, p1, L1, s2, p2, L2, routine);
  int i = p1, j = p2;
  for (int k = 0; k < path.nsteps; k++) {
    const Step step = Step(path.steps[k]);
    visit(step, i, j);
    if (step != kDown) i++;
    if (step != kRight) j++;
  }
  free(path.steps);
  return path.cost;
}

// Every column of an MA, in order (the walk of WalkMA): each stretch's as
// WalkStretchColumns gives them, each tuple's letter against letter. The
// one walk under the MA's column path, its statistics and its rendering.
template <typename Visit>
void WalkColumns(const char *s1, const char *s2, const MA *ma, int O, const char *routine, Visit visit) {
  WalkMA(
      ma, O, [&](int q, int L1, int s, int L2) { WalkStretchColumns(s1, q, L1, s2, s, L2, routine, visit); },
      [&](int q, int s, int len) {
        for (int k = 0; k < len; k++) visit(kDiagonal, q + k, s + k);
      });
}

}  // namespace prdyn

#endif
