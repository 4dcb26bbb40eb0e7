// Run report on standard error: progress dots, parameters, statistics; and
// the final check of the report stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/global_var.h"
#include "driver/job.h"
#include "output/display.h"
#include "test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Shared state is one job whose progress_dots runs one ahead of the dots written: 79 dots leave it
// at 80, and a fresh job that has printed nothing stands at 1.
class RunReport : public testing::Test {
 protected:
  void SetUp() override {
    ResetForTest();
    InitFeatureAssemble(&job);
  }
  FeatureAssemble job;
};

// Calls Display_Progress for d = 0 .. total and returns what it wrote.
std::string ProgressOverWholeWork(FeatureAssemble *job, int total, int step) {
  CaptureStderr();
  // With a step above 1 the last call can fall short of total: step 7 stops at 994 of 1000. That
  // still completes the row, since 994 x 40 = 39760 exceeds 39 x 1000.
  for (int d = 0; d <= total; d += step) Display_Progress(d, total, job);
  return GetCapturedStderr();
}

TEST_F(RunReport, ProgressOneStrandPrints79Dots) {
  for (int strand : {0, 1}) {
    gp_reverse = strand;
    // The counter lives in the job and carries over between calls, so without a new start the
    // second pass would find it at 80 and print nothing.
    InitFeatureAssemble(&job);
    EXPECT_EQ(ProgressOverWholeWork(&job, 1000, 1), std::string(79, '.')) << "-r " << strand;
    EXPECT_EQ(job.progress_dots, 80);
  }
}

// With gp_reverse 2 the work is scaled to 40 instead of 80, so the two strands' jobs together fill
// about one row.
TEST_F(RunReport, ProgressBothStrandsPrints39DotsPerJob) {
  gp_reverse = 2;
  EXPECT_EQ(ProgressOverWholeWork(&job, 1000, 7), std::string(39, '.'));
  EXPECT_EQ(job.progress_dots, 40);
  // The end-of-scan call slightly beyond the total adds one dot.
  CaptureStderr();
  // 1025 x 40 = 41000 exceeds 40 x 1000, so dot 40 becomes due. At exactly 1000 the two sides are
  // equal, and the strict comparison holds it back.
  Display_Progress(1000 + 1000 / 40, 1000, &job);
  EXPECT_EQ(GetCapturedStderr(), ".");
}

TEST_F(RunReport, ProgressDotRule) {
  gp_reverse = 0;
  CaptureStderr();
  Display_Progress(25, 1000, &job);  // 25 x 80 = 2000 > n x 1000 for n = 1 only
  Display_Progress(25, 1000, &job);  // the same work again: nothing more
  const std::string first = GetCapturedStderr();
  EXPECT_EQ(first, ".");
  EXPECT_EQ(job.progress_dots, 2);
  CaptureStderr();
  Display_Progress(5000, 1000, &job);  // far beyond the total: never past 79 dots
  // One dot was already written above, so reaching the cap of 79 takes 78 more.
  EXPECT_EQ(GetCapturedStderr(), std::string(78, '.'));
  EXPECT_EQ(job.progress_dots, 80);
}

TEST_F(RunReport, ProgressProductsDoNotOverflow) {
  gp_reverse = 0;
  // 2e9 x 80 and 79 x 2e9 exceed 32 bits.
  CaptureStderr();
  Display_Progress(1000000000, 2000000000, &job);
  EXPECT_EQ(GetCapturedStderr(), std::string(39, '.'));  // n x t < 40 t holds for n = 1 .. 39
  CaptureStderr();
  Display_Progress(2000000000, 2000000000, &job);
  // The finished work allows n = 1 .. 79, and 39 of those dots are already out, which leaves 40.
  EXPECT_EQ(GetCapturedStderr(), std::string(40, '.'));
}

// Records searched in parallel report their progress out of order: the dot
// count depends only on the set of reports.
TEST_F(RunReport, ProgressReportsInAnyOrderGiveTheSameDots) {
  gp_reverse = 2;
  // The pairs are work done and total, with differing totals as for records of different lengths.
  // The largest share, 1000 of 1000, decides the final count wherever it comes in the order.
  const int reports[][2] = {{0, 999}, {300, 999}, {8192, 9999}, {777, 999}, {1000, 1000}, {20, 1000}};
  CaptureStderr();
  for (const auto &r : reports) Display_Progress(r[0], r[1], &job);
  const std::string in_order = GetCapturedStderr();
  FeatureAssemble other;
  InitFeatureAssemble(&other);
  CaptureStderr();
  // Backwards, 20 of 1000 prints nothing (800 is below 1000), then 1000 of 1000 prints all 39 dots
  // and the remaining reports add none.
  for (int k = 5; k >= 0; k--) Display_Progress(reports[k][0], reports[k][1], &other);
  EXPECT_EQ(GetCapturedStderr(), in_order);
  EXPECT_EQ(other.progress_dots, job.progress_dots);
  // 8192 x 40 / 9999 needs 33 dots of counter: 32 written.
  EXPECT_EQ(in_order, std::string(39, '.'));
  EXPECT_EQ(ProgressDotsTarget(8192, 9999), 33);
  // A total of zero must not divide or loop without end: no work gives the starting value 1, and
  // any work goes straight to the cap of 80, even with both strands selected.
  EXPECT_EQ(ProgressDotsTarget(0, 0), 1);
  EXPECT_EQ(ProgressDotsTarget(1, 0), 80);
}

TEST_F(RunReport, ParamsWithOneFile) {
  gp_nbfiles = 1;
  strcpy(gp_files[0], "seq.fa");
  CaptureStderr();
  Display_Params();
  // Only the file count and name are set here, so the parameters are those in force after SetUp.
  // The weights count two bits for each # and one for each @: both patterns have nine # and two @,
  // so 9 x 2 + 2 = 20. The span is the pattern's full length, jokers included.
  EXPECT_EQ(GetCapturedStderr(), "\n" + std::string(79, '-') +
                                     "\n"
                                     "DNA file : \"seq.fa\"\n"
                                     "* Parameters\n"
                                     "  seed0: pattern = \"#@_##_##_#__@_###\", weight = 20 bits, span = 17 bases\n"
                                     "  seed1: pattern = \"#_##@___##___#___#@#_#\", weight = 20 bits, span = 22 bases\n"
                                     "  mutation rate = 25%\n"
                                     "  cost (match,mismatch,transition,other) = 3,-1,-4,-1\n"
                                     "  cost gaps (opening,continous) = 16,4\n"
                                     "  indels rate = 8%\n"
                                     "  tolerance  = 5%\n"
                                     "  minimum score seeds = 13\n");
}

TEST_F(RunReport, ParamsWithTwoFilesNameBothOnOneLine) {
  gp_nbfiles = 2;
  strcpy(gp_files[0], "q.fa");
  strcpy(gp_files[1], "s.fa");
  CaptureStderr();
  Display_Params();
  const std::string text = GetCapturedStderr();
  EXPECT_NE(text.find("\nfirst DNA file : \"q.fa\", second DNA file : \"s.fa\"\n* Parameters\n"), std::string::npos)
      << text;
}

TEST_F(RunReport, Stats) {
  gp_lambda_blast = 0.3;  // -L 0.3,0.1
  gp_k_blast = 0.1;
  gp_rho_stat = 187;
  gp_delta_stat = 8;
  // The counters all get different values, so two fields swapped in the report would change the
  // text.
  gv_counters.nb_seeds = 1;
  gv_counters.nb_chains_built = 2;
  gv_counters.nb_chains_tested = 3;
  nb_ma = 4;
  gv_counters.nb_postprocessed_grouping_tests = 5;
  gv_counters.nb_postprocessed_grouping_links = 6;
  gv_counters.nb_postprocessed_ma = 7;
  time_spent = 9;
  FeatureAssemble jobs[2];
  InitFeatureAssemble(&jobs[0]);
  InitFeatureAssemble(&jobs[1]);  // a strand not searched: 0.00
  // These values check the rounding to two decimals as well: 1.234567 prints as 1.23 and 0.007 as
  // 0.01. The first job fills the Forward column, the second the Reverse one.
  jobs[0].clock_chain = 1.234567;  // seconds
  jobs[0].clock_align = 0.007;
  jobs[0].clock_post = 2.5;
  CaptureStderr();
  Display_Stats(jobs);
  EXPECT_EQ(GetCapturedStderr(),
            "* Statistical parameters\n"
            "   lambda = 0.3\n"
            "   K      = 0.1\n"
            "   rho    = 187\n"
            "   delta  = 8\n"
            "   ----\n"
            "   nb single seeds        = 1\n"
            "   nb chains built        = 2\n"
            "   nb alignments tested   = 3\n"
            "   nb alignments detected = 4\n"
            "   ----\n"
            "   nb grouping tests      = 5\n"
            "   nb alignments grouped  = 6\n"
            "   nb alignments found    = 7\n"
            "    ----\n"
            "      chaining  time = Forward:1.23 s   \t Reverse:0.00 s\n"
            "      alignment time = Forward:0.01 s   \t Reverse:0.00 s\n"
            "post-processing time = Forward:2.50 s   \t Reverse:0.00 s\n"
            "   time spent = 9 s\n");
  // nb_ma is a plain global outside gv_counters, put back by hand so the 4 does not reach later
  // tests.
  nb_ma = 0;
}

TEST_F(RunReport, ReportStreamClosesCleanly) {
  // A writable array is needed because mkstemp replaces the X letters in place; the later fopen
  // and remove then use the real name.
  char path[] = "/tmp/qarn_report_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  gv_outstream = fdopen(fd, "w");
  fprintf(gv_outstream, "line\n");
  EXPECT_EQ(Close_Report_Stream(), 0);
  // The closed stream must not stay reachable through the global, where a later report could write
  // to it.
  EXPECT_EQ(gv_outstream, nullptr);
  FILE *back = fopen(path, "r");
  char text[16] = {0};
  ASSERT_NE(fgets(text, sizeof text, back), nullptr);
  fclose(back);
  remove(path);
  EXPECT_STREQ(text, "line\n");
}

// The statement runs in a child process, so the parent's gv_outstream is untouched. /dev/full
// fails writes with "no space", but a short line may sit in the stdio buffer until the stream is
// flushed, so the error has to be caught at closing time.
TEST(RunReportDeathTest, FullDiskIsAnError) {
  EXPECT_EXIT(
      {
        gv_outstream = fopen("/dev/full", "w");
        if (!gv_outstream) exit(0);
        fprintf(gv_outstream, "*(11-20)(51-60) Ev: 1 s: 10/10 f\n");
        Close_Report_Stream();
      },
      testing::ExitedWithCode(255),
      "\\* Write Error : the alignment report could not be written \\(No space left on device\\)\n");
}

}  // namespace
