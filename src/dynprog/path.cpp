/*
 * Walks an MA piece by piece and turns the pieces into columns: stretches through an exact global
 * alignment, tuples letter against letter. The columns pass through Append, which extends the last
 * run while the operation repeats, even across the border of two pieces. The totals are counted
 * only once the run list is complete.
 */
#include "dynprog/path.h"

#include <cstdlib>

#include "assembly/tuple.h"
#include "dynprog/prdyn_internal.h"

namespace {

// Merging keeps neighbouring runs different, which CountRuns needs to count one opening per gap: a
// run of 3 '=' followed by one more '=' becomes a single run of 4.
void Append(AlignmentPath *path, char op, int n) {
  if (n <= 0) return;
  if (!path->runs.empty() && path->runs.back().op == op)
    path->runs.back().length += n;
  else
    path->runs.push_back({op, n});
}

void AppendPair(AlignmentPath *path, char a, char b) { Append(path, a == b ? kPathMatch : kPathMismatch, 1); }

void AppendStretch(AlignmentPath *path, const char *s1, int p1, int L1, const char *s2, int p2, int L2) {
  const prdyn::StretchPath stretch = prdyn::AlignStretch(s1, p1, L1, s2, p2, L2, "TraceAlignmentPath");
  int i = 0, j = 0;  // query and subject letters used
  for (int k = 0; k < stretch.nsteps; k++) {
    switch (stretch.steps[k]) {
      case prdyn::kDiagonal:
        AppendPair(path, s1[p1 + i], s2[p2 + j]);
        i++, j++;
        break;
      case prdyn::kRight:
        Append(path, kPathInsertion, 1);
        i++;
        break;
      default:
        Append(path, kPathDeletion, 1);
        j++;
        break;
    }
  }
  free(stretch.steps);
}

void CountRuns(AlignmentPath *path) {
  path->columns = path->matches = path->mismatches = path->gap_letters = path->gap_openings = 0;
  path->query_letters = path->subject_letters = 0;
  for (const PathRun &run : path->runs) {
    path->columns += run.length;
    if (run.op == kPathMatch) path->matches += run.length;
    if (run.op == kPathMismatch) path->mismatches += run.length;
    // An insertion run next to a deletion run counts as two openings. The runs 5=, 2I, 3= give 10
    // columns, 2 gap letters, 1 opening, 10 query letters and 8 subject letters.
    const bool gap = run.op == kPathInsertion || run.op == kPathDeletion;
    if (gap) path->gap_letters += run.length, path->gap_openings++;
    if (run.op != kPathDeletion) path->query_letters += run.length;
    if (run.op != kPathInsertion) path->subject_letters += run.length;
  }
}

}  // namespace

void TraceAlignmentPath(const char *query_strand, const char *subject_record, const MA *ma,
                        AlignmentPath *path) {
  path->runs.clear();
  prdyn::WalkMA(
      ma, 0,
      [&](int q, int L1, int s, int L2) { AppendStretch(path, query_strand, q, L1, subject_record, s, L2); },
      [&](int q, int s, int len) {
        for (int i = 0; i < len; i++) AppendPair(path, query_strand[q + i], subject_record[s + i]);
      });
  CountRuns(path);
}
