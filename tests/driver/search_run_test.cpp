// Whole search runs and the worker thread, each in a child process: the
// strand jobs with their join, counter sums and rescoring, and fatal errors
// raised while the worker thread runs.
#include "driver/main.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/fatal.h"
#include "driver/global_var.h"
#include "driver/job.h"
#include "input/fasta.h"
#include "stats/proba.h"
#include "stats/util.h"
#include "test_support.h"

// Sanitizer builds: an allocation that cannot be had returns null, as the C
// library's does, so that the tests see the program's own allocation error.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char *__tsan_default_options() { return "allocator_may_return_null=1"; }

namespace {

struct ChildResult {
  int status;  // exit status, or -signal when the child was killed
  std::string err;
};

std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string TempDir() {
  char dir[] = "/tmp/qarn_search_XXXXXX";
  return mkdtemp(dir);
}

// Runs body in a forked child with standard output and error in files.
ChildResult RunInChild(const std::function<void()> &body) {
  std::string base = TempDir();
  std::string out = base + "/out", err = base + "/err";
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(100);
    body();
    fflush(nullptr);
    _exit(0);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ChildResult r{WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus), Slurp(err)};
  unlink(out.c_str());
  unlink(err.c_str());
  rmdir(base.c_str());
  return r;
}

// qarn_main from the start-up state.
int Qarn(std::vector<std::string> args) {
  ResetProcessState();
  std::vector<char *> argv{const_cast<char *>("qarn")};
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  return qarn_main(int(argv.size()) - 1, argv.data());
}

// qarn_main after ResetProcessState, as a harness that runs many searches
// in one process calls it.
int QarnInProcess(std::vector<std::string> args) {
  ResetProcessState();
  std::vector<char *> argv{const_cast<char *>("qarn")};
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  return qarn_main(int(argv.size()) - 1, argv.data());
}

void Sleeper(FeatureAssemble *) {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

void FailingJob(FeatureAssemble *) { AllocationError("elements", "initHash"); }

TEST(SearchRun, FatalErrorWhileTheWorkerRunsKeepsItsExitStatus) {
  // The reverse job fails in the main thread while the forward job runs.
  ChildResult main_fails = RunInChild([] {
    static FeatureAssemble job;
    static WorkerThread worker;
    StartWorkerThread(&worker, &job, Sleeper);
    AllocationError("data", "CreateReverseComplement");
  });
  EXPECT_EQ(main_fails.status, 255);
  EXPECT_EQ(main_fails.err, "* Allocation Error :\"data\", function \"CreateReverseComplement()\"\n\33[0m\n");
  // The forward job fails in the worker while the main thread waits for it.
  ChildResult worker_fails = RunInChild([] {
    static FeatureAssemble job;
    static WorkerThread worker;
    StartWorkerThread(&worker, &job, FailingJob);
    JoinWorkerThread(&worker);
  });
  EXPECT_EQ(worker_fails.status, 255);
  EXPECT_EQ(worker_fails.err, "* Allocation Error :\"elements\", function \"initHash()\"\n\33[0m\n");
}

std::string FastaSequence(const std::string &path) {
  std::ifstream in(path);
  std::string line, seq;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '>') seq += line;
  return seq;
}

std::string ReverseComplement(const std::string &seq) {
  std::string rc(seq.rbegin(), seq.rend());
  for (char &c : rc) c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'G' ? 'C' : 'G';
  return rc;
}

bool EndsWith(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct Reported {
  std::string positions;  // the "*(...)(...) Ev: ..." line
  std::string header;     // the "* query ... / subject ..." line
  int score;
};

// Format-1 report: each alignment opens with its position line, then its
// header line and its score line.
std::vector<Reported> ParseDetailedReport(const std::string &text) {
  std::vector<Reported> found;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("*(", 0) != 0) continue;
    Reported r{line, "", 0};
    std::string score_line;
    std::getline(in, r.header);
    std::getline(in, score_line);
    sscanf(score_line.c_str(), "* score = %d", &r.score);
    found.push_back(r);
  }
  return found;
}

// Query A + X + B against A + Y + B (a 40-base indel between the copies of
// A and B, fixtures/make_fixtures.py), the subject file holding that record
// and its reverse complement: each strand finds A and B as two pieces and
// the grouping sweep joins them into one alignment of 610/650 bases.
TEST(SearchRun, BothStrandsJoinedSummedAndOnlyTheForwardListRescored) {
  const std::string fixtures = std::string(QARN_TEST_DATA) + "/e2e/fixtures/";
  const std::string subject = FastaSequence(fixtures + "merge_subject.fa");
  ASSERT_EQ(subject.size(), 650u);
  const std::string dir = TempDir();
  const std::string subject_file = dir + "/both.fa", report = dir + "/report", err = dir + "/err";
  std::ofstream(subject_file) << ">merge_subject\n" << subject << "\n>merge_subject_rc\n"
                              << ReverseComplement(subject) << "\n";
  ChildResult run = RunInChild([&] {
    if (!freopen(err.c_str(), "w", stderr)) _exit(100);
    exit(Qarn({fixtures + "merge_query.fa", subject_file, "-d", "1", "-o", report}));
  });
  ASSERT_EQ(run.status, 0);
  const std::vector<Reported> found = ParseDetailedReport(Slurp(report));
  ASSERT_EQ(found.size(), 2u);
  // 1623 is the best global alignment score of query 1..610 against subject
  // 1..650 (3 per match, -1 transition, -4 transversion, gaps 16 + 4 per
  // further base), worked out apart: the rescored forward alignment has it.
  EXPECT_EQ(found[0].positions.substr(0, 15), "*(1-610)(1-650)");
  EXPECT_TRUE(EndsWith(found[0].positions, " s: 610/650 f")) << found[0].positions;
  EXPECT_EQ(found[0].header, "* merge_query (forward strand) / merge_subject (forward strand)");
  EXPECT_EQ(found[0].score, 1623);
  // The reverse list is not rescored: the same alignment on the reverse
  // complement keeps the lower score that the grouping sweep gave it.
  EXPECT_EQ(found[1].positions.substr(0, 15), "*(610-1)(1-650)");
  EXPECT_TRUE(EndsWith(found[1].positions, " s: 610/650 r")) << found[1].positions;
  EXPECT_EQ(found[1].header,
            "* merge_query (reverse complementary strand) / merge_subject_rc (forward strand)");
  EXPECT_LT(found[1].score, 1623);
  // Counters summed over both jobs: two pieces and one link per strand.
  const std::string stats = Slurp(err);
  EXPECT_NE(stats.find("   nb chains built        = 4\n"), std::string::npos) << stats;
  EXPECT_NE(stats.find("   nb alignments detected = 4\n"), std::string::npos) << stats;
  EXPECT_NE(stats.find("   nb alignments grouped  = 2\n"), std::string::npos) << stats;
  // Each stage message once, written by the second job to reach it.
  EXPECT_NE(stats.find("\n\n filtering   ...  finished\n grouping   ....  finished\n sorting   .....  finished\n"),
            std::string::npos)
      << stats;
  unlink(subject_file.c_str());
  unlink(report.c_str());
  unlink(err.c_str());
  rmdir(dir.c_str());
}

// Random letters from a fixed linear congruential generator.
std::string RandomBases(size_t n, unsigned seed) {
  std::string seq;
  for (size_t k = 0; k < n; k++) {
    seed = seed * 1103515245u + 12345u;
    seq += "ACGT"[(seed >> 16) & 3];
  }
  return seq;
}

TEST(SearchRun, MinimalScoreUsesTheSelectedRecordAndTheWholeSubjectSet) {
  const std::string dir = TempDir();
  const std::string query = dir + "/q.fa", subject = dir + "/s.fa", values = dir + "/values";
  std::ofstream(query) << ">q1\n" << RandomBases(100, 1) << "\n>q2\n" << RandomBases(3000, 2) << "\n";
  std::ofstream(subject) << ">s1\n" << RandomBases(400, 3) << "\n>s2\n" << RandomBases(600, 4) << "\n";
  ChildResult run = RunInChild([&] {
    int status = Qarn({query, subject, "-S", "1", "-r", "0"});
    FILE *out = fopen(values.c_str(), "w");
    fprintf(out, "%d %d %.17g %.17g\n", gp_minscore, gp_querysize_chunk, gp_k_blast, gp_lambda_blast);
    fclose(out);
    exit(status);
  });
  ASSERT_EQ(run.status, 0);
  int minscore = 0, chunk = 0;
  double K = 0, lambda = 0;
  ASSERT_EQ(sscanf(Slurp(values).c_str(), "%d %d %lg %lg", &minscore, &chunk, &K, &lambda), 4);
  EXPECT_EQ(chunk, 100);
  // L is the selected record's 100 letters, not the query set's 3100; T the
  // end of the subject set, 1000.
  EXPECT_EQ(minscore, MinScore(K, lambda, 100, 1000, 10.0));
  EXPECT_NE(minscore, MinScore(K, lambda, 3100, 1000, 10.0));
  unlink(query.c_str());
  unlink(subject.c_str());
  unlink(values.c_str());
  rmdir(dir.c_str());
}

// A program that runs several searches in one process (a fuzzing harness)
// sets Fatal to throw: a run that ends early returns its status from
// qarn_main, and after ResetProcessState the next run starts from a fresh
// state. The reports are the golden ones of the end-to-end cases.
TEST(SearchRun, ThrowingFatalEndsRunsInsideOneProcess) {
  const std::string e2e = std::string(QARN_TEST_DATA) + "/e2e/";
  const std::string dir = TempDir();
  const std::string report = dir + "/report", statuses = dir + "/statuses";
  auto run_in_process = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"-o", report});
    return QarnInProcess(args);
  };
  ChildResult run = RunInChild([&] {
    SetFatalMode(FatalMode::kThrow);
    FILE *out = fopen(statuses.c_str(), "w");
    fprintf(out, "%d", run_in_process({"-X", "abc"}));
    fprintf(out, " %d", run_in_process({e2e + "fixtures/repeats.fa"}));
    const std::string first = Slurp(report);
    fprintf(out, " %d", run_in_process({e2e + "fixtures/fasta_empty.fa"}));
    fprintf(out, " %d", run_in_process({e2e + "fixtures/multi_query.fa", e2e + "fixtures/multi_subject.fa"}));
    const std::string second = Slurp(report);
    fprintf(out, " %d", run_in_process({e2e + "fixtures/repeats.fa"}));
    fprintf(out, " %d %d", first == Slurp(e2e + "cases/search_format0/stdout"),
            second == Slurp(e2e + "cases/multi_records_positions/stdout"));
    fprintf(out, " %d", Slurp(report) == first);
    fclose(out);
    ResetProcessState();
    exit(0);
  });
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Slurp(statuses), "255 0 255 0 0 1 1 1");
  EXPECT_NE(run.err.find("\"-X\" is not followed by an integer"), std::string::npos);
  EXPECT_NE(run.err.find("fasta_empty.fa\" is empty\n"), std::string::npos);
  unlink(report.c_str());
  unlink(statuses.c_str());
  rmdir(dir.c_str());
}

// -q holds for its own run only: in one process a quiet run writes nothing
// on standard error, and the next run, without -q, its whole run report.
TEST(SearchRun, QuietEndsWithItsRun) {
  const std::string repeats = std::string(QARN_TEST_DATA) + "/e2e/fixtures/repeats.fa";
  ChildResult quiet = RunInChild([&] {
    SetFatalMode(FatalMode::kThrow);
    exit(QarnInProcess({"-q", repeats, "-o", "/dev/null"}));
  });
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  ChildResult both = RunInChild([&] {
    SetFatalMode(FatalMode::kThrow);
    if (QarnInProcess({"-q", repeats, "-o", "/dev/null"}) != 0) exit(1);
    fprintf(stderr, "|");
    exit(QarnInProcess({repeats, "-o", "/dev/null"}));
  });
  EXPECT_EQ(both.status, 0);
  ASSERT_EQ(both.err.substr(0, 1), "|");
  EXPECT_NE(both.err.find(" sorting   .....  finished\n"), std::string::npos);
  EXPECT_NE(both.err.find("* Statistical parameters\n"), std::string::npos);
}

// Extra threads in the throwing mode: tables that cannot be had end the run
// (in the record pool with the allocation error once, before any worker
// starts), and the next runs, with extra threads and without, give the
// golden reports.
TEST(SearchRun, ThrowingFatalWithExtraThreadsLeavesAFreshState) {
  const std::string e2e = std::string(QARN_TEST_DATA) + "/e2e/";
  const std::string dir = TempDir();
  const std::string report = dir + "/report", statuses = dir + "/statuses";
  auto run_in_process = [&](std::vector<std::string> args) {
    args.insert(args.end(), {e2e + "fixtures/multi_query.fa", e2e + "fixtures/multi_subject.fa", "-o", report});
    return QarnInProcess(args);
  };
  auto single_record = [&](std::vector<std::string> args) {
    args.insert(args.end(), {e2e + "fixtures/repeats.fa", "-o", report});
    return QarnInProcess(args);
  };
  ChildResult run = RunInChild([&] {
    SetFatalMode(FatalMode::kThrow);
    FILE *out = fopen(statuses.c_str(), "w");
    fprintf(out, "%d", run_in_process({"-t", "8", "-Hsize", "2147483647"}));
    fprintf(out, " %d", run_in_process({"-t", "8"}));
    const std::string golden = Slurp(e2e + "cases/multi_records_positions/stdout");
    fprintf(out, " %d", Slurp(report) == golden);
    fprintf(out, " %d", run_in_process({"-t", "1"}));
    fprintf(out, " %d", Slurp(report) == golden);
    // One subject record: alignment workers beside the strand jobs, whose
    // tables fail while both workers wait for lists.
    fprintf(out, " %d", single_record({"-t", "8", "-Hsize", "2147483647"}));
    fprintf(out, " %d", single_record({"-t", "8"}));
    fprintf(out, " %d", Slurp(report) == Slurp(e2e + "cases/search_format0/stdout"));
    fclose(out);
    ResetProcessState();
    exit(0);
  });
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Slurp(statuses), "255 0 1 0 1 255 0 1");
  const std::string error = "* Allocation Error :";
  const size_t first = run.err.find(error);
  ASSERT_NE(first, std::string::npos) << run.err;
  // The record pool's run wrote it once, before the ending of the other run.
  const size_t pool_end = run.err.find("time spent");
  EXPECT_GT(run.err.find(error, first + 1), pool_end) << run.err;
  unlink(report.c_str());
  unlink(statuses.c_str());
  rmdir(dir.c_str());
}

// Runs that end in the throwing mode after their files were opened (a
// command-line error after them, a refusal of the setup before they are
// read, a refused first or second file) leave no
// descriptor open once ResetProcessState has run: a fuzzing harness runs
// hundreds of thousands of them in one process.
TEST(SearchRun, ThrowingFatalLeavesNoInputOpen) {
  const std::string fixtures = std::string(QARN_TEST_DATA) + "/e2e/fixtures/";
  const std::string dir = TempDir();
  const std::string query = fixtures + "cli_tiny.fa", statuses = dir + "/statuses";
  auto open_descriptors = [] {
    int count = 0;
    for (int fd = 0; fd < 1024; fd++) count += fcntl(fd, F_GETFD) != -1;
    return count;
  };
  auto run_in_process = [](std::vector<std::string> args) {
    const int status = QarnInProcess(args);
    ResetProcessState();
    return status;
  };
  ChildResult run = RunInChild([&] {
    SetFatalMode(FatalMode::kThrow);
    ResetProcessState();  // from a fresh process, whatever the tests before left
    const int before = open_descriptors();
    FILE *out = fopen(statuses.c_str(), "w");
    fprintf(out, "%d", run_in_process({query, query, "-W", "x"}));
    fprintf(out, " %d", run_in_process({query, "-s", "1"}));
    fprintf(out, " %d", run_in_process({query, fixtures + "fasta_empty.fa"}));
    fprintf(out, " %d", run_in_process({fixtures + "fasta_empty.fa", query}));
    fclose(out);
    exit(open_descriptors() == before ? 0 : 3);
  });
  EXPECT_EQ(run.status, 0) << "descriptors left open";
  EXPECT_EQ(Slurp(statuses), "255 255 255 255");
  unlink(statuses.c_str());
  rmdir(dir.c_str());
}

// An exception other than FatalExit out of a run (memory refused to a
// container, or a library client's own) leaves it as FatalExit does: what
// the run holds is released (the sanitizer build's leak check sees it) and
// the exception goes on up; the next run in the process is whole.
TEST(SearchRun, AnotherExceptionReleasesTheRunAndGoesOnUp) {
  const std::string repeats = std::string(QARN_TEST_DATA) + "/e2e/fixtures/repeats.fa";
  auto load_self = [](void *path) {
    gp_nbfiles = 1;
    snprintf(gp_files[0], sizeof gp_files[0], "%s", static_cast<const char *>(path));
    CreateData(gp_files[0], &gp_text, &gp_textsize, &gp_nb_text_chunks, &gp_text_chunkname, &gp_text_chunksize,
               &gp_text_chunkstart);
    gp_query = gp_text;
    gp_querysize = gp_textsize;
    gp_nb_query_chunks = gp_nb_text_chunks;
    gp_query_chunkname = gp_text_chunkname;
    gp_query_chunksize = gp_text_chunksize;
    gp_query_chunkstart = gp_text_chunkstart;
  };
  auto refuse = [](void *, const SearchedRecord &) { throw std::bad_alloc(); };
  const SearchClient client{const_cast<char *>(repeats.c_str()), load_self, refuse};
  SetFatalMode(FatalMode::kThrow);
  for (const char *threads : {"1", "3"}) {
    ResetProcessState();
    std::vector<std::string> words = {"qarn", "-t", threads};
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    EXPECT_THROW(RunSearchFor(int(argv.size()) - 1, argv.data(), client), std::bad_alloc) << threads;
    ResetProcessState();
    EXPECT_EQ(QarnInProcess({"-q", "-t", threads, repeats, "-o", "/dev/null"}), 0) << threads;
  }
  ResetProcessState();
  SetFatalMode(FatalMode::kExit);
}

// In the throwing mode a run ended inside the worker thread is handed to
// the thread that joins it, with its status.
TEST(SearchRun, ThrowingFatalInTheWorkerReachesTheJoin) {
  ChildResult run = RunInChild([] {
    SetFatalMode(FatalMode::kThrow);
    static FeatureAssemble job;
    static WorkerThread worker;
    StartWorkerThread(&worker, &job, FailingJob);
    try {
      JoinWorkerThread(&worker);
    } catch (const FatalExit &e) {
      exit(e.status == 255 ? 42 : 1);
    }
    exit(2);
  });
  EXPECT_EQ(run.status, 42);
  EXPECT_EQ(run.err, "* Allocation Error :\"elements\", function \"initHash()\"\n\33[0m\n");
  // Memory refused to a container in the worker: the same exception at the
  // join, in place of the end of the process in the worker.
  ChildResult refused = RunInChild([] {
    SetFatalMode(FatalMode::kThrow);
    static FeatureAssemble job;
    static WorkerThread worker;
    StartWorkerThread(&worker, &job, [](FeatureAssemble *) { throw std::bad_alloc(); });
    try {
      JoinWorkerThread(&worker);
    } catch (const std::bad_alloc &) {
      exit(42);
    }
    exit(2);
  });
  EXPECT_EQ(refused.status, 42);
  EXPECT_EQ(refused.err, "");
}

}  // namespace
