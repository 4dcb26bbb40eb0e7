// Alignment report: the sorted MA list, best first, in one of four formats
// on the report stream (gv_outstream, or standard output). Kept apart from
// the run report so that the progress dots need neither the statistics nor
// the dynamic programming.
#include <climits>
#include <cstdio>

#include "assembly/tuple.h"
#include "driver/global_var.h"
#include "dynprog/prdyn.h"
#include "output/display.h"
#include "output/formats.h"
#include "stats/proba.h"

namespace {

// The values gp_display takes for the formats written here; the interchange formats are split off
// before these are looked at.
enum Format { kPositions = 0, kDetailed = 1, kTabular = 2, kLightTabular = 3 };

// Every count starts at zero, so an MA whose query strand is absent still gives defined numbers.
struct AlignmentCounts {
  int transindels[3] = {0, 0, 0};  // transitions, transversions, gap letters
  int stat1[3] = {0, 0, 0};        // mutations by query position modulo 3
  int stat2[3] = {0, 0, 0};        // mutations by subject position modulo 3
};

// What one MA is aligned on: its query strand and its subject record.
struct AlignmentSides {
  const char *query_strand;
  const char *subject_record;
};

char StrandLetter(const MA *m) { return m->strand == 1 ? 'r' : 'f'; }

AlignmentCounts CountAlignment(const AlignmentSides &sides, MA *m) {
  AlignmentCounts counts;
  // query_strand is null when the caller passed no letters for the MA's strand; there is then
  // nothing to count along.
  if (sides.query_strand)
    alignment_SG_stats_on_MA(sides.query_strand, sides.subject_record, m, counts.transindels, counts.stat1,
                             counts.stat2, 0);
  return counts;
}

// Query positions are printed 1-based on the forward strand, and a reverse hit runs downwards.
// With L = 100, start 10 and end 30, a forward hit prints (11-30) and a reverse one (90-71):
// position i of the reverse complement is forward position L - i, and the end is exclusive. The
// subject always runs upwards.
void WritePositionsLine(FILE *out, int L, const MA *m, double evalue) {
  if (m->strand == 1)
    fprintf(out, "*(%i-%i)(%i-%i)", L - m->query_start, L - m->query_end + 1, m->subject_start + 1, m->subject_end);
  else
    fprintf(out, "*(%i-%i)(%i-%i)", m->query_start + 1, m->query_end, m->subject_start + 1, m->subject_end);
  // The two sizes are plain differences, 30 - 10 = 20 in the example above, since the ends are
  // exclusive.
  fprintf(out, " Ev: %g s: %i/%i %c\n", evalue, m->query_end - m->query_start, m->subject_end - m->subject_start,
          StrandLetter(m));
}

void WriteDetails(FILE *out, const char *query_name, const char *subject_name, const AlignmentSides &sides, MA *m) {
  fprintf(out, "* %s %s / %s (forward strand)\n", query_name,
          m->strand == 1 ? "(reverse complementary strand)" : "(forward strand)", subject_name);
  fprintf(out, "* score = %i : bitscore = %.2f\n", m->blastscore,
          (double)(float)BitScore(gp_k_blast, gp_lambda_blast, m->blastscore));
  // Walks the alignment once for all the figures of the line below. The triplet counts and the
  // bias test use the query positions (stat1); stat2 is not printed.
  const AlignmentCounts counts = CountAlignment(sides, m);
  fprintf(out, "* mutations per triplet %i, %i, %i (%.2e) | ts : %i tv : %i\n\n", counts.stat1[0], counts.stat1[1],
          counts.stat1[2], (double)(float)P_mutation_bias(counts.stat1), counts.transindels[0],
          counts.transindels[1]);
  // The drawing needs the query's letters, so without them the block ends after its statistics.
  if (sides.query_strand) display_alignment_SG_on_MA(sides.query_strand, sides.subject_record, m);
}

void WriteTabularLine(FILE *out, int L, const char *query_name, const char *subject_name,
                      const AlignmentSides &sides, MA *m, double evalue) {
  fprintf(out, "%s\t%s\t", query_name, subject_name);
  const AlignmentCounts counts = CountAlignment(sides, m);
  const int *t = counts.transindels;
  const int query_length = m->query_end - m->query_start + 1;
  const int subject_length = m->subject_end - m->subject_start + 1;
  const int A = query_length > subject_length ? query_length : subject_length;
  // Each mutation and each gap letter takes away one part in A: with counts 2, 1, 2 and A = 50,
  // this is 100 - 5 / 50 x 100 = 90.00.
  fprintf(out, "%3.2f\t", 100.0 - (double)(t[0] + t[1] + t[2]) / A * 100.0);
  fprintf(out, "%i\t", A);
  fprintf(out, "%i\t%i\t", t[0] + t[1], t[2]);
  if (m->strand == 1)
    fprintf(out, "%i\t%i\t%i\t%i\t", L - m->query_end, L - m->query_start - 1, m->subject_end + 1,
            m->subject_start);
  else
    fprintf(out, "%i\t%i\t%i\t%i\t", m->query_start + 1, m->query_end, m->subject_start + 1, m->subject_end);
  fprintf(out, "%.2g\t%.3g\n", evalue, BitScore(gp_k_blast, gp_lambda_blast, m->blastscore));
}

// Works from the MA's positions alone: no letters are read and no alignment is computed, so it
// needs neither the sides nor the E-value.
void WriteLightTabularLine(FILE *out, int L, const MA *m) {
  if (m->strand == 1)
    fprintf(out, "%i\t%i\t%i\t%i", L - m->query_start, L - m->query_end, m->subject_start + 1, m->subject_end);
  else
    fprintf(out, "%i\t%i\t%i\t%i", m->query_start + 1, m->query_end, m->subject_start + 1, m->subject_end);
  fprintf(out, "\t%i\t%i\t%c\n", m->query_end - m->query_start + 1, m->subject_end - m->subject_start + 1,
          StrandLetter(m));
}

}  // namespace

// Writes the list in the order it is linked from gv_first_MA, so sorting must be done before the
// call. The coordinates use query_size, the length of this query.
int Display_Alignements(int query_size, const char *query, const char *query_rc, const char *query_name,
                        const char *text, int /*nb_text_chunks*/, char **text_chunkname,
                        const int *text_chunksize, const int *text_chunkstart) {
  FILE *out = ReportStream();
  // These formats have their own writer, which takes the list and the line limit itself; nothing
  // below runs for them.
  if (IsInterchangeFormat(gp_display)) {
    const ReportSides report = {query_name,      query_size,      query,          query_rc,
                                text,            text_chunkname,  text_chunksize, text_chunkstart};
    // A gp_nbmaxlines of 0 means no limit, but the writer stops once its list has reached the
    // limit, so 0 must be passed as INT_MAX or nothing would be written.
    WriteInterchangeReport(out, gp_display, report, gv_first_MA, gp_nbmaxlines == 0 ? INT_MAX : gp_nbmaxlines);
    return 0;
  }
  // The column titles are written before the list is looked at, so they appear even when no MA was
  // found.
  if (gp_display == kTabular)
    fprintf(out,
            "# Fields: Query id, Subject id, %% identity, alignment length, mismatches, gap openings, q. start, "
            "q. end, s. start, s. end, e-value, bit score\n");
  if (gp_display == kLightTabular)
    fprintf(out, "# q. start,\tq. end,\ts. start,\ts. end,\tq. length,\ts.length,\tf/r \n");

  int written = 0;
  for (MA *m = gv_first_MA; m; m = m->next) {
    // Tested before the MA is counted: with a limit of 2 the loop stops on reaching the third.
    if (gp_nbmaxlines != 0 && written >= gp_nbmaxlines) break;
    written++;
    // Subject positions count from the start of their record, so the text pointer is moved there:
    // with a record starting at 500, subject position 20 is letter 520 of the text. Query
    // positions count along the strand chosen here.
    const AlignmentSides sides = {m->strand == 1 ? query_rc : query, text + text_chunkstart[m->chunk]};
    const char *subject_name = text_chunkname[m->chunk];
    // The E-value is taken over gp_querysize and gp_textsize, the global sizes, and not over
    // query_size or the length of the subject record.
    const double evalue = Evalue(gp_k_blast, gp_lambda_blast, gp_querysize, gp_textsize, m->blastscore);
    switch (gp_display) {
      case kPositions:
      case kDetailed:
        WritePositionsLine(out, query_size, m, evalue);
        // The detailed format is the positions line followed by its block, which is why the two
        // formats share a case.
        if (gp_display == kDetailed) WriteDetails(out, query_name, subject_name, sides, m);
        break;
      case kTabular:
        WriteTabularLine(out, query_size, query_name, subject_name, sides, m, evalue);
        break;
      case kLightTabular:
        WriteLightTabularLine(out, query_size, m);
        break;
      default:
        break;
    }
  }
  return 0;
}
