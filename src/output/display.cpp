// Run report on standard error: progress dots, parameters, statistics and
// timings; and the final check of the report stream.
#include "output/display.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/fatal.h"
#include "driver/global_var.h"
#include "driver/job.h"

namespace {

constexpr int kMaxDots = 79;

// A negative count becomes 0; a bare cast would turn -1 into a huge unsigned value.
uint64_t NonNegative(int v) { return v < 0 ? 0 : (uint64_t)v; }

// Shared by the whole process and read without a lock, so the listener must be set before jobs
// start to report and stay valid until they stop.
ProgressListener progress_listener = nullptr;
void *progress_context = nullptr;

}  // namespace

void SetProgressListener(ProgressListener listener, void *context) {
  progress_listener = listener;
  progress_context = context;
}

int ProgressDotsTarget(int done, int total) {
  // 64-bit unsigned products: done x 80 and 79 x total cannot overflow.
  const uint64_t limit = NonNegative(done) * (gp_reverse == 2 ? 40u : 80u);
  const uint64_t whole = NonNegative(total);
  // Nothing scanned yet gives 1, the count that stands for no dot written. This test comes first,
  // so it also holds when total is 0.
  if (limit == 0) return 1;
  if (whole == 0) return kMaxDots + 1;
  // Rounded up: with 80 steps, 1 of 100 gives (80 + 99) / 100 = 1, 50 of 100 gives 40, and 100 of
  // 100 gives 80.
  const uint64_t needed = (limit + whole - 1) / whole;  // least n with n x total >= limit
  // A done beyond total is held at 80.
  return needed > uint64_t(kMaxDots) ? kMaxDots + 1 : int(needed);
}

void WriteProgressDots(FeatureAssemble *job, int target) {
  // The listener is looked at before gp_quiet, so it is called in quiet runs too.
  if (progress_listener) {
    // The counter only rises, so a late report with a lower or equal target does not call the
    // listener.
    if (job->progress_dots >= target) return;
    job->progress_dots = target;
    const double dots_per_strand = gp_reverse == 2 ? 40.0 : 80.0;
    // Each strand has its own scale: with gp_reverse at 2, target 20 is 20 / 40 = 0.5, and from 40
    // on the fraction stays at 1.
    progress_listener(progress_context, job->strand, target >= dots_per_strand ? 1.0 : target / dots_per_strand);
    return;
  }
  if (gp_quiet) return;
  // Writes one dot for each step missing, so a report that jumps from 10 to 13 writes three.
  while (job->progress_dots < target) {
    fputc('.', stderr);
    // A null argument flushes every open output stream, not just standard error.
    fflush(NULL);
    job->progress_dots++;
  }
}

int Display_Progress(int done, int total, FeatureAssemble *job) {
  WriteProgressDots(job, ProgressDotsTarget(done, total));
  return 0;
}

int Display_Params() {
  if (gp_quiet) return 0;
  fprintf(stderr, "\n");
  for (int i = 0; i < 79; i++) fputc('-', stderr);
  fprintf(stderr, "\n");
  // gp_files[1] is read only when two files were given.
  if (gp_nbfiles >= 2) {
    fprintf(stderr, "first DNA file : ");
    fprintf(stderr, "\"%s\"", gp_files[0]);
    fprintf(stderr, ", second DNA file : ");
    fprintf(stderr, "\"%s\"\n", gp_files[1]);
  } else {
    fprintf(stderr, "DNA file : ");
    fprintf(stderr, "\"%s\"\n", gp_files[0]);
  }
  fprintf(stderr, "* Parameters\n");
  for (int i = 0; i < gp_nb_seeds; i++)
    fprintf(stderr, "  seed%d: pattern = \"%s\", weight = %i bits, span = %i bases\n", i, gp_motifs[i],
            gp_seeds_bitweight[i], gp_seeds_span[i]);
  fprintf(stderr, "  mutation rate = %i%%\n", gp_mutations_percent);
  fprintf(stderr, "  cost (match,mismatch,transition,other) = %i,%i,%i,%i\n", gp_cost_match, gp_cost_mismatch,
          gp_cost_transition, gp_cost_other);
  fprintf(stderr, "  cost gaps (opening,continous) = %i,%i\n", gp_cost_gap_opened, gp_cost_gap_continued);
  fprintf(stderr, "  indels rate = %i%%\n", gp_indels_percent);
  fprintf(stderr, "  tolerance  = %i%%\n", gp_alpha_percent);
  fprintf(stderr, "  minimum score seeds = %i\n", gp_minimum_score_seeds);
  return 0;
}

int Display_Stats(FeatureAssemble jobs[2]) {
  if (gp_quiet) return 0;
  fprintf(stderr, "* Statistical parameters\n");
  fprintf(stderr, "   lambda = %g\n", gp_lambda_blast);
  fprintf(stderr, "   K      = %g\n", gp_k_blast);
  fprintf(stderr, "   rho    = %i\n", gp_rho_stat);
  fprintf(stderr, "   delta  = %i\n", gp_delta_stat);
  fprintf(stderr, "   ----\n");
  fprintf(stderr, "   nb single seeds        = %lli\n", gv_counters.nb_seeds);
  fprintf(stderr, "   nb chains built        = %lli\n", gv_counters.nb_chains_built);
  fprintf(stderr, "   nb alignments tested   = %lli\n", gv_counters.nb_chains_tested);
  fprintf(stderr, "   nb alignments detected = %i\n", nb_ma.load());
  fprintf(stderr, "   ----\n");
  fprintf(stderr, "   nb grouping tests      = %lli\n", gv_counters.nb_postprocessed_grouping_tests);
  fprintf(stderr, "   nb alignments grouped  = %lli\n", gv_counters.nb_postprocessed_grouping_links);
  fprintf(stderr, "   nb alignments found    = %lli\n", gv_counters.nb_postprocessed_ma);
  fprintf(stderr, "    ----\n");
  // Both entries are read whichever strands were searched, so the caller must always pass two
  // jobs, the forward one first.
  const FeatureAssemble &fw = jobs[0], &rv = jobs[1];
  fprintf(stderr, "      chaining  time = Forward:%.2lf s   \t Reverse:%.2lf s\n", fw.clock_chain,
          rv.clock_chain);
  fprintf(stderr, "      alignment time = Forward:%.2lf s   \t Reverse:%.2lf s\n", fw.clock_align,
          rv.clock_align);
  fprintf(stderr, "post-processing time = Forward:%.2lf s   \t Reverse:%.2lf s\n", fw.clock_post,
          rv.clock_post);
  fprintf(stderr, "   time spent = %i s\n", time_spent);
  return 0;
}

namespace {

[[noreturn]] void ReportWriteError(int error) {
  // An error of 0 means that the failure left no errno, and strerror would then describe a
  // success.
  Fatal(255, "* Write Error : the alignment report could not be written (%s)\n",
        error ? strerror(error) : "stream error");
}

}  // namespace

int Flush_Report_Stream() {
  FILE *report = ReportStream();
  // Cleared so that a value left by an earlier call is not reported as the cause of this failure.
  errno = 0;
  const bool failed = fflush(report) != 0;
  const int error = failed ? errno : 0;
  // ferror also catches a write that failed earlier, after which the flush itself may succeed; the
  // error is then 0 and the message says "stream error".
  if (failed || ferror(report)) ReportWriteError(error);
  return 0;
}

int Close_Report_Stream() {
  FILE *report = ReportStream();
  errno = 0;
  bool failed = fflush(report) != 0;
  int error = failed ? errno : 0;  // an earlier failed write leaves only ferror set
  if (ferror(report)) failed = true;
  // Standard output is flushed but not closed: only a stream held in gv_outstream is.
  if (gv_outstream) {
    errno = 0;
    // Closing can fail even after a good flush. The error is taken only if none was found before,
    // so the first cause is the one reported.
    if (fclose(gv_outstream) != 0 && !failed) {
      failed = true;
      error = errno;
    }
    // Cleared before the error is reported, because ReportWriteError does not return and the
    // closed stream must not be used again.
    gv_outstream = nullptr;
  }
  if (failed) ReportWriteError(error);
  return 0;
}
