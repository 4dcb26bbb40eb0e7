// Exact global alignment of the stretches around and between an MA's
// tuples: rescoring of the MA's score, and the mismatch, transition,
// transversion and gap-letter counts of the detailed report.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "assembly/tuple.h"
#include "driver/fatal.h"
#include "dynprog/prdyn.h"
#include "dynprog/prdyn_internal.h"
#include "stats/util.h"

using prdyn::CappedAdd;
using prdyn::Cost;
using prdyn::INF;

namespace prdyn {
namespace {

// Row 0: no letter of s2 used. M[0][0] = 0 is the start; the gap state of
// (0, 0) stays unreachable, so that a pair never starts from a gap that was
// not opened (the leading gaps cost open + (k - 1) * ext directly).
void FirstRow(int L1, int *m, int *g) {
  const int open = GapOpen(), ext = GapExtend();
  m[0] = 0;
  g[0] = INF;
  for (int k = 1; k <= L1; k++) {
    m[k] = INF;
    g[k] = k == 1 ? open : CappedAdd(g[k - 1], ext);
  }
}

// Row j >= 1 (letter s2[p2 + j - 1]) from row j - 1.
void NextRow(const char *s1, int p1, int L1, char b, int j, const int *pm, const int *pg, int *m, int *g) {
  const int open = GapOpen(), ext = GapExtend();
  m[0] = INF;
  // Column 0 sets the first j letters of s2 against a gap. Row 0 left g[0] at INF, so row 1 has to
  // charge the opening itself instead of extending.
  g[0] = j == 1 ? open : CappedAdd(pg[0], ext);
  for (int k = 1; k <= L1; k++) {
    // One gap state serves both directions, so a gap in one sequence directly followed by a gap in
    // the other pays ext, not a second open. g[k - 1] and m[k - 1] belong to the row being filled,
    // hence k must rise.
    g[k] = std::min(CappedAdd(ext, std::min(g[k - 1], pg[k])), CappedAdd(open, std::min(m[k - 1], pm[k])));
    m[k] = CappedAdd(Cost(s1[p1 + k - 1], b), std::min(pg[k - 1], pm[k - 1]));
  }
}

void Warn(const char *routine, int which) { WriteWarning("\"%s() %d\"", routine, which); }

}  // namespace

// Only the cost is wanted, so two rows suffice, swapped by the parity of j; the recurrence is the
// one AlignStretch uses. Negative lengths count as 0, and two empty stretches cost 0.
int StretchCost(const char *s1, int p1, int L1, const char *s2, int p2, int L2) {
  L1 = std::max(L1, 0);
  L2 = std::max(L2, 0);
  const size_t width = size_t(L1) + 1;
  int *m = AllocArray<int>(2 * width, "m", "alignment_SG_stats");
  int *g = AllocArray<int>(2 * width, "in", "alignment_SG_stats");
  FirstRow(L1, m, g);
  for (int j = 1; j <= L2; j++) {
    const size_t cur = (j & 1) * width, prev = width - cur;
    NextRow(s1, p1, L1, s2[p2 + j - 1], j, m + prev, g + prev, m + cur, g + cur);
  }
  // The parity of L2 picks the row written last: with L1 = 3 and L2 = 5 it starts at offset 4, and
  // the end cell is index 7. For L2 = 0 it is FirstRow's row.
  const size_t last = (L2 & 1) * width + L1;
  const int cost = std::min(m[last], g[last]);
  free(m);
  free(g);
  return cost;
}

StretchPath AlignStretch(const char *s1, int p1, int L1, const char *s2, int p2, int L2, const char *routine) {
  L1 = std::max(L1, 0);
  L2 = std::max(L2, 0);
  const size_t width = size_t(L1) + 1, cells = width * (size_t(L2) + 1);
  int *M = AllocArray<int>(cells, "m", routine);
  int *G = AllocArray<int>(cells, "in", routine);
  // A path without pairs takes L1 + L2 steps, the longest possible; the extra byte keeps the
  // request above zero when both stretches are empty.
  unsigned char *path = AllocArray<unsigned char>(size_t(L1) + L2 + 1, "d", routine);
  FirstRow(L1, M, G);
  for (int j = 1; j <= L2; j++)
    NextRow(s1, p1, L1, s2[p2 + j - 1], j, M + (j - 1) * width, G + (j - 1) * width, M + j * width,
            G + j * width);
  auto at = [width](const int *t, int j, int k) { return t[size_t(j) * width + k]; };
  const int open = GapOpen(), ext = GapExtend();

  // Traceback from the end cell, storing the steps from the back of path.
  int j = L2, k = L1, pos = L1 + L2;
  bool in_gap = at(G, j, k) < at(M, j, k);
  const int cost = in_gap ? at(G, j, k) : at(M, j, k);
  bool failed = false;
  // Stops at either edge, where the diagonal predecessor would lie outside the table and only one
  // gap direction remains.
  while (j > 0 && k > 0) {
    if (!in_gap) {
      const int c = Cost(s1[p1 + k - 1], s2[p2 + j - 1]), here = at(M, j, k);
      if (here == CappedAdd(c, at(M, j - 1, k - 1))) in_gap = false;
      else if (here == CappedAdd(c, at(G, j - 1, k - 1))) in_gap = true;
      else { Warn(routine, 1); failed = true; break; }
      path[--pos] = kDiagonal;
      j--, k--;
      continue;
    }
    const int here = at(G, j, k);
    // The order of these tests chooses among equally cheap alignments: opening before extending,
    // kDown (a letter of s2) before kRight (a letter of s1). Reordering them keeps the cost but
    // can change the counts taken from the path.
    if (here == CappedAdd(open, at(M, j - 1, k))) path[--pos] = kDown, j--, in_gap = false;
    else if (here == CappedAdd(open, at(M, j, k - 1))) path[--pos] = kRight, k--, in_gap = false;
    else if (here == CappedAdd(at(G, j - 1, k), ext)) path[--pos] = kDown, j--;
    else if (here == CappedAdd(at(G, j, k - 1), ext)) path[--pos] = kRight, k--;
    else { Warn(routine, 2); failed = true; break; }
  }
  if (!failed) {
    while (j > 0) path[--pos] = kDown, j--;
    while (k > 0) path[--pos] = kRight, k--;
  }
  free(M);
  free(G);
  // Move the steps to the front (pos > 0 only after a failed traceback).
  const int nsteps = L1 + L2 - pos;
  // A pair uses two letters but one slot, so a complete traceback leaves pos at the number of
  // pairs: three pairs from L1 = L2 = 3 sit in path[3..5] and move to path[0..2].
  for (int s = 0; s < nsteps; s++) path[s] = path[pos + s];
  return {cost, nsteps, path};
}

}  // namespace prdyn

namespace {

// The remainder of a negative p is negative in C++, so 3 is added before the second reduction: -1
// gives 2.
int Mod3(int p) { return (p % 3 + 3) % 3; }

// Differing letters are tallied by position modulo 3 in each sequence. Values 1 and 3 differ by
// XOR 2 and go to slot 0; 1 and 2 give 3 and go to slot 1.
void CountPair(char a, int pa, char b, int pb, int *transindels, int *stat1, int *stat2) {
  if (a == b) return;
  stat1[Mod3(pa)]++;
  stat2[Mod3(pb)]++;
  transindels[(a ^ b) == 2 ? 0 : 1]++;
}

// score - cost without leaving the 32-bit range.
int SubtractCost(int score, long long cost) {
  const long long s = score - cost;
  return int(std::max<long long>(std::min<long long>(s, INT_MAX), INT_MIN + 1LL));
}

}  // namespace

int alignment_SG_score(const char *s1, int p1, int L1, const char *s2, int p2, int L2, int *score) {
  *score = SubtractCost(*score, prdyn::StretchCost(s1, p1, L1, s2, p2, L2));
  return 1;
}

namespace {

// The counts of one column into the detailed report's statistics.
struct ColumnCounter {
  // i and j index the whole sequences, not the stretch, so the modulo-3 classes stay comparable
  // between stretches. The counters are only added to; the caller sets their starting values.
  const char *s1, *s2;
  int *transindels, *stat1, *stat2;
  void operator()(prdyn::Step step, int i, int j) const {
    if (step == prdyn::kDiagonal)
      CountPair(s1[i], i, s2[j], j, transindels, stat1, stat2);
    else
      transindels[2]++;
  }
};

}  // namespace

int alignment_SG_stats(const char *s1, int p1, int L1, const char *s2, int p2, int L2, int *transindels,
                       int *stat1, int *stat2) {
  return prdyn::WalkStretchColumns(s1, p1, L1, s2, p2, L2, "alignment_SG_stats",
                                   ColumnCounter{s1, s2, transindels, stat1, stat2});
}

int alignment_SG_score_Strait(const char *s1, int p1, const char *s2, int p2, int n, int *score) {
  long long cost = 0;
  for (int i = 0; i < n; i++) cost += Cost(s1[p1 + i], s2[p2 + i]);
  *score = SubtractCost(*score, cost);
  return 0;
}

// The score is rebuilt from 0, both callbacks subtracting their costs from it. JoinThrough relies
// on this after relinking tuples, and compares the result with the scores of both pieces.
int alignment_SG_score_on_MA(const char *s1, const char *s2, MA *ma, int O) {
  ma->blastscore = 0;
  prdyn::WalkMA(
      ma, O, [&](int q, int L1, int s, int L2) { alignment_SG_score(s1, q, L1, s2, s, L2, &ma->blastscore); },
      [&](int q, int s, int len) { alignment_SG_score_Strait(s1, q, s2, s, len, &ma->blastscore); });
  return 0;
}

int alignment_SG_stats_on_MA(const char *s1, const char *s2, MA *ma, int *transindels, int *stat1, int *stat2,
                             int O) {
  prdyn::WalkColumns(s1, s2, ma, O, "alignment_SG_stats", ColumnCounter{s1, s2, transindels, stat1, stat2});
  return 0;
}

int alignment_score(const char *s1, const char *text, const int *chunkstart, MA *first, int O) {
  // Subject positions count from the start of the MA's own record, hence the shifted text; s1 is
  // shared, so the whole list must lie on that one query sequence.
  for (MA *m = first; m; m = m->next) alignment_SG_score_on_MA(s1, text + chunkstart[m->chunk], m, O);
  return 1;
}

// Returns the deepest fall of the running score below its best so far, which JoinThrough holds
// against gp_xdrop. Column scores +1, +1, -5, -2, +1 run 1, 2, -3, -5, -4, so the drop is 7.
int alignment_SG_drop(const char *s1, int p1, int L1, const char *s2, int p2, int L2) {
  const int open = prdyn::GapOpen(), ext = prdyn::GapExtend();
  long long running = 0, best = 0, drop = 0;
  // Starting as if after a pair makes a gap in the first column pay open; best starts at 0, so
  // that cost counts towards the drop.
  prdyn::Step before = prdyn::kDiagonal;
  prdyn::WalkStretchColumns(s1, p1, L1, s2, p2, L2, "alignment_SG_drop", [&](prdyn::Step step, int i, int j) {
    if (step == prdyn::kDiagonal)
      running -= Cost(s1[i], s2[j]);
    else
      running -= before == prdyn::kDiagonal ? open : ext;  // one gap state for both directions
    before = step;
    best = std::max(best, running);
    drop = std::max(drop, best - running);
  });
  return int(std::min<long long>(drop, INT_MAX));
}
