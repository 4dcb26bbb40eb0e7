/*
 * Turns the column walk of an MA into runs of equal operations, merging column by column, and then
 * derives all counts from the finished runs.
 */
#include "dynprog/path.h"

#include <cstdlib>

#include "assembly/tuple.h"
#include "dynprog/prdyn_internal.h"

namespace {

void Append(AlignmentPath *path, char op, int n) {
  if (n <= 0) return;
  // Merging here keeps neighbouring runs different in op, which CountRuns relies on to count one
  // gap opening per run.
  if (!path->runs.empty() && path->runs.back().op == op)
    path->runs.back().length += n;
  else
    path->runs.push_back({op, n});
}

void CountRuns(AlignmentPath *path) {
  path->columns = path->matches = path->mismatches = path->gap_letters = path->gap_openings = 0;
  path->query_letters = path->subject_letters = 0;
  for (const PathRun &run : path->runs) {
    path->columns += run.length;
    if (run.op == kPathMatch) path->matches += run.length;
    if (run.op == kPathMismatch) path->mismatches += run.length;
    const bool gap = run.op == kPathInsertion || run.op == kPathDeletion;
    // Columns I, I, D form the runs I2 and D1: three gap letters and two openings, since an
    // insertion next to a deletion opens its own gap.
    if (gap) path->gap_letters += run.length, path->gap_openings++;
    if (run.op != kPathDeletion) path->query_letters += run.length;
    if (run.op != kPathInsertion) path->subject_letters += run.length;
  }
}

}  // namespace

void TraceAlignmentPath(const char *query_strand, const char *subject_record, const MA *ma,
                        AlignmentPath *path) {
  // Without this, a reused path would keep its old runs and the first new column could merge into
  // the last of them.
  path->runs.clear();
  prdyn::WalkColumns(query_strand, subject_record, ma, 0, "TraceAlignmentPath", [&](prdyn::Step step, int q, int s) {
    if (step == prdyn::kRight) return Append(path, kPathInsertion, 1);
    if (step == prdyn::kDown) return Append(path, kPathDeletion, 1);
    Append(path, query_strand[q] == subject_record[s] ? kPathMatch : kPathMismatch, 1);
  });
  CountRuns(path);
}
