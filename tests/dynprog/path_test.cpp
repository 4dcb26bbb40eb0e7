// Column path of an MA, on hand-worked stretches (default scores: match 3,
// transition -1, transversion -4, a gap of k letters 16 + 4 (k - 1)).
#include <gtest/gtest.h>

#include <string>

#include "assembly/tuple.h"
#include "dp_fixture.h"
#include "dynprog/path.h"

namespace {

// An MA without tuples is one stretch from its starts to its ends.
MA Stretch(int qs, int qe, int ss, int se) {
  MA m{};
  m.query_start = qs, m.query_end = qe, m.subject_start = ss, m.subject_end = se;
  return m;
}

std::string Cigar(const AlignmentPath &path) {
  std::string text;
  for (const PathRun &run : path.runs) text += std::to_string(run.length) + run.op;
  return text;
}

class PathTest : public DpTest {};

TEST_F(PathTest, GapOfSeveralQueryLetters) {
  // 14 matches, CCC against nothing (A before and T after: one place), 8
  // matches: 22 x 3 - 24 = 42, better than any ungapped alignment.
  const auto q = Seq("GATTACAGATTACACCCTGCATGCA"), s = Seq("GATTACAGATTACATGCATGCA");
  const MA m = Stretch(0, 25, 0, 22);
  AlignmentPath path;
  TraceAlignmentPath(q.data(), s.data(), &m, &path);
  EXPECT_EQ(Cigar(path), "14=3I8=");
  EXPECT_EQ(path.columns, 25);
  EXPECT_EQ(path.matches, 22);
  EXPECT_EQ(path.mismatches, 0);
  EXPECT_EQ(path.gap_letters, 3);
  EXPECT_EQ(path.gap_openings, 1);
  EXPECT_EQ(path.query_letters, 25);
  EXPECT_EQ(path.subject_letters, 22);
}

TEST_F(PathTest, SubjectGapMismatchAndOffsets) {
  // Positions count from the MA's starts: 2 letters before it on each side.
  // GG (subject only) after GATTACA, then TGCATGCA against TGCCTGCA.
  const auto q = Seq("TTGATTACATGCATGCA"), s = Seq("AAGATTACAGGTGCCTGCA");
  const MA m = Stretch(2, 17, 2, 19);
  AlignmentPath path;
  TraceAlignmentPath(q.data(), s.data(), &m, &path);
  EXPECT_EQ(Cigar(path), "7=2D3=1X4=");
  EXPECT_EQ(path.matches, 14);
  EXPECT_EQ(path.mismatches, 1);
  EXPECT_EQ(path.gap_openings, 1);
  EXPECT_EQ(path.query_letters, 15);
  EXPECT_EQ(path.subject_letters, 17);
}

TEST_F(PathTest, TupleColumnsAndReuse) {
  // One anchoring tuple of 10 pairs (span 10, no extension): its letters
  // are compared pair by pair, ambiguous codes only equal to themselves.
  gp_seeds_span[0] = 10;
  const auto q = Seq("ACGTNCGTAC"), s = Seq("ACGTNCGAAC");
  Tuple t{};
  t.occurrence = 0, t.distance = 0, t.size = 0, t.seed = 0;
  MA m = Stretch(0, 10, 0, 10);
  m.tuples = &t;
  AlignmentPath path;
  path.runs.push_back({kPathDeletion, 5});  // left from an earlier MA
  TraceAlignmentPath(q.data(), s.data(), &m, &path);
  EXPECT_EQ(Cigar(path), "7=1X2=");
  EXPECT_EQ(path.gap_letters, 0);
}

}  // namespace
