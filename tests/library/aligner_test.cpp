// The library against the program: the same alignments, PAF lines and
// run-report figures as qarn_main on the same inputs and options; the
// options record's defaults are the parameter set's; refusals throw with
// the program's message and status; a search writes nothing.
#include "library/aligner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/cmdline.h"
#include "driver/fatal.h"
#include "driver/global_var.h"
#include "driver/main.h"
#include "library/session.h"
#include "qarn/qarn.h"
#include "seeds/kword.h"

namespace {

// Both directory names end in a slash, so a bare file name can be appended directly.
const std::string kFixtures = std::string(QARN_TEST_DATA) + "/e2e/fixtures/";
const std::string kExamples = std::string(QARN_TEST_DATA) + "/../examples/";

// A file that can't be opened gives an empty string rather than an error, so a caller that needs
// the file to exist has to check for empty text itself.
std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Everything a run leaves behind, held in memory, because Program deletes its scratch files before
// returning.
struct ProgramRun {
  int status;
  std::string report, err;
};

// qarn_main on the words, the report in a file, standard error captured.
ProgramRun Program(std::vector<std::string> words) {
  // mkdtemp overwrites the X's in place, so the template has to be a writable array, not a pointer
  // to a literal.
  char dir[] = "/tmp/qarn_library_XXXXXX";
  const std::string base = mkdtemp(dir);
  const std::string report = base + "/report", err = base + "/err";
  words.insert(words.begin(), "qarn");
  words.push_back("-o");
  words.push_back(report);
  // The pointers lead into the strings of words, so words must not grow or be reassigned from here
  // until qarn_main returns. The closing null follows the argv convention and is not counted,
  // hence the size minus 1 in the call.
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  // Text already buffered for the real standard error goes out first; otherwise it would end up in
  // the captured file.
  fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  FILE *err_file = fopen(err.c_str(), "w");
  dup2(fileno(err_file), STDERR_FILENO);
  // In the exit mode a refused input would end the whole test process. The mode is process-wide,
  // so it is set back to kExit after the run.
  SetFatalMode(FatalMode::kThrow);
  // The parsed options live in globals. Resetting before the run keeps earlier tests out of it,
  // and resetting after keeps its options out of the library searches that follow in the same
  // process.
  ResetProcessState();
  const int status = qarn_main(int(argv.size()) - 1, argv.data());
  ResetProcessState();
  SetFatalMode(FatalMode::kExit);
  // This flush must come before descriptor 2 is restored, or the buffered end of the report would
  // go to the terminal instead of the captured file.
  fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  fclose(err_file);
  // Both files are read before they are unlinked, and rmdir succeeds only on an empty directory,
  // so this order matters.
  ProgramRun run{status, Slurp(report), Slurp(err)};
  unlink(report.c_str());
  unlink(err.c_str());
  rmdir(base.c_str());
  return run;
}

// The paf field has no line end; adding one per alignment makes the text comparable byte for byte
// with the program's report file.
std::string PafLines(const qarn::Result &result) {
  std::string text;
  for (const qarn::Alignment &a : result.alignments) text += a.paf + "\n";
  return text;
}

// A figure of the run report: the number after "label = ".
double ReportFigure(const std::string &err, const std::string &label) {
  // The last occurrence counts when a label is printed more than once. The label has to include
  // its padding, as in "rho   ", since " = " must follow it directly. The 3 skips " = ", stod
  // stops at the first character that is not part of the number, and -1 stands for a missing
  // label.
  const size_t at = err.rfind(label + " = ");
  return at == std::string::npos ? -1.0 : std::stod(err.substr(at + label.size() + 3));
}

// The CIGAR of the PAF line: = and X runs together as M.
std::string MappersCigar(const std::string &cigar) {
  // For example, "5=1X4=2I3=" adds up 5 + 1 + 4 = 10 in pending, writes "10M" when it meets the I,
  // then "2I", and the final 3 is written after the loop: "10M2I3M".
  std::string merged;
  long pending = 0;
  size_t k = 0;
  while (k < cigar.size()) {
    size_t digits = k;
    while (isdigit(static_cast<unsigned char>(cigar[digits]))) digits++;
    const long n = std::stol(cigar.substr(k, digits - k));
    const char op = cigar[digits];
    k = digits + 1;
    if (op == '=' || op == 'X') {
      pending += n;
      continue;
    }
    // Any other operation ends the run, so the collected M goes out before it; a zero count is not
    // written.
    if (pending) merged += std::to_string(pending) + "M";
    pending = 0;
    merged += std::to_string(n) + op;
  }
  // A CIGAR that ends in = or X still has its last run pending here.
  if (pending) merged += std::to_string(pending) + "M";
  return merged;
}

// One search written twice, as program words and as library options. The two must be changed
// together, or the comparison runs different searches.
struct Case {
  const char *query;    // fixture file
  const char *subject;  // null: self comparison
  int record;           // 0-based, or qarn::kEveryRecord
  std::vector<std::string> words;  // the program's options
  qarn::Options options;           // the same for the library
};

// Starts from the defaults, so a case names just what it changes. The parameter is a plain
// function pointer, which means the lambdas passed in cannot capture anything.
qarn::Options With(void (*set)(qarn::Options &)) {
  qarn::Options o;
  set(o);
  return o;
}

// Empty words paired with empty options compare the defaults of both sides. The other cases pair a
// switch with its number in the record, such as --one-to-one-all with one_to_one = 2 and --cs=long
// with cs = 2.
std::vector<Case> Cases() {
  return {
      {"MT-human.fa", "MT-orang.fa", 0, {}, {}},
      {"multi_query.fa", "multi_subject.fa", 0, {"-t", "4"}, With([](qarn::Options &o) { o.threads = 4; })},
      {"formats_query.fa", "formats_subject.fa", qarn::kEveryRecord, {}, {}},
      {"formats_query.fa", "formats_subject.fa", 1, {"-r", "0", "-X", "40"},
       With([](qarn::Options &o) { o.reverse = 0, o.xdrop = 40; })},
      {"repeats.fa", nullptr, 0, {"-t", "1"}, With([](qarn::Options &o) { o.threads = 1; })},
      {"MT-human.fa", "MT-orang.fa", 0, {"--join", "--one-to-one-all"},
       With([](qarn::Options &o) { o.join = true, o.one_to_one = 2; })},
      {"MT-human.fa", "MT-orang.fa", 0, {"--preset", "fast", "-m", "20", "--eqx", "--cs=long"},
       With([](qarn::Options &o) { o.preset = "fast", o.mutations = 20, o.eqx = true, o.cs = 2; })},
      {"repeats.fa", nullptr, 0, {"-C", "2,-3,-3", "-G", "5,2", "-p", "##_##@##,###_#@###", "-O", "1"},
       With([](qarn::Options &o) {
         o.costs = {2, -3, -3}, o.gaps = {5, 2}, o.patterns = {"##_##@##", "###_#@###"}, o.nb_output = 1;
       })},
  };
}

// The examples directory wins when a name exists in both; the fixtures path is returned without a
// check that the file is there.
std::string Fixture(const char *name) {
  const std::string examples = kExamples + name;
  return access(examples.c_str(), R_OK) == 0 ? examples : kFixtures + name;
}

TEST(Library, AlignmentsAndFiguresEqualTheProgramsPafReport) {
  for (const Case &c : Cases()) {
    SCOPED_TRACE(std::string(c.query) + " " + (c.subject ? c.subject : "(self)"));
    std::vector<std::string> words = c.words;
    // The library counts records from 0 and -S from 1, hence the + 1: record 1 becomes "-S 2".
    words.insert(words.end(), {"-d", "paf", "-S", std::to_string(c.record + 1), Fixture(c.query)});
    // Leaving out the second file is how the program is asked for a self comparison, matching
    // align_self below.
    if (c.subject) words.push_back(Fixture(c.subject));
    const ProgramRun program = Program(words);
    ASSERT_EQ(program.status, 0) << program.err;
    // Without this, two searches that both found nothing would count as equal.
    EXPECT_NE(program.report, "");

    const qarn::SequenceSet query = qarn::SequenceSet::read(Fixture(c.query));
    const qarn::Aligner aligner(c.options);
    const qarn::Result result = c.subject ? aligner.align(query, c.record, qarn::SequenceSet::read(Fixture(c.subject)))
                                          : aligner.align_self(query, c.record);
    EXPECT_EQ(PafLines(result), program.report);
    ASSERT_FALSE(result.statistics.empty());
    // The last entry is the one to compare, because ReportFigure also takes the last figure
    // printed. The assertion above is needed since back() on an empty vector is undefined.
    const qarn::Statistics &s = result.statistics.back();
    EXPECT_DOUBLE_EQ(s.rho, ReportFigure(program.err, "rho   "));
    EXPECT_DOUBLE_EQ(s.delta, ReportFigure(program.err, "delta "));
    EXPECT_EQ(s.seeds, ReportFigure(program.err, "nb single seeds       "));
    EXPECT_EQ(s.alignments_found, ReportFigure(program.err, "nb alignments found   "));
    EXPECT_EQ(s.alignments_detected, ReportFigure(program.err, "nb alignments detected"));
    // The record's fields agree with its own PAF line.
    for (const qarn::Alignment &a : result.alignments) {
      // Rebuilds the start of the PAF line from the separate fields, up to the AS tag. Only that
      // prefix is compared, so tags further on do not disturb the check.
      std::ostringstream columns;
      columns << a.query_name << '\t' << a.query_length << '\t' << a.query_start << '\t' << a.query_end << '\t'
              << a.strand << '\t' << a.subject_name << '\t' << a.subject_length << '\t' << a.subject_start << '\t'
              << a.subject_end << '\t' << a.matches << '\t' << a.columns << "\t255\tNM:i:"
              << a.mismatches + a.gap_letters << "\tAS:i:" << a.score;
      EXPECT_EQ(a.paf.substr(0, columns.str().size()), columns.str());
      // The 6 is the length of "\tcg:Z:", so the index lands on the first digit. If no tab
      // follows, find returns npos and substr runs to the end of the line.
      const size_t cigar = a.paf.find("\tcg:Z:") + 6;
      // With eqx the line keeps = and X as the cigar field does; otherwise the field has to be
      // folded into M first.
      EXPECT_EQ(a.paf.substr(cigar, a.paf.find('\t', cigar) - cigar), c.options.eqx ? a.cigar : MappersCigar(a.cigar));
    }
  }
}

TEST(Library, SetsFromStringsEqualTheFilesTheyWouldBe) {
  const qarn::SequenceSet file = qarn::SequenceSet::read(Fixture("formats_subject.fa"));
  std::vector<qarn::Record> records;
  for (int r = 0; r < file.size(); r++) records.push_back({file.name(r), file.sequence(r)});
  const qarn::SequenceSet strings = qarn::SequenceSet::from_records(records);
  ASSERT_EQ(strings.size(), file.size());
  for (int r = 0; r < file.size(); r++) {
    EXPECT_EQ(strings.name(r), file.name(r));
    EXPECT_EQ(strings.sequence(r), file.sequence(r));
  }
  const qarn::SequenceSet query = qarn::SequenceSet::read(Fixture("formats_query.fa"));
  // The two sets have different sources, yet the alignment lines must not differ.
  EXPECT_EQ(PafLines(qarn::Aligner().align(query, 0, strings)), PafLines(qarn::Aligner().align(query, 0, file)));
  EXPECT_EQ(strings.source(), "");
  EXPECT_EQ(file.source(), Fixture("formats_subject.fa"));
  // A '>' would start a record of its own and lose the letters after it.
  for (const char *letters : {"ACGT>ACGT", ">ACGT", "ACGT\n>other\nACGT"}) {
    try {
      // The bad letters are in the second record and the message says record 1: records are
      // numbered from 0 in it.
      qarn::SequenceSet::from_records({{"one", "ACGT"}, {"two", letters}});
      ADD_FAILURE() << "accepted: " << letters;
    } catch (const qarn::Error &e) {
      EXPECT_STREQ(e.what(), "the sequence of record 1 holds a '>'");
      EXPECT_EQ(e.status(), 255);
    }
  }
}

TEST(Library, OptionsDefaultsAreTheParameterSetsDefaults) {
  // With true, OptionArguments spells out options even at their defaults; without it, default
  // options give no words. Parsing the full list shows whether the record's defaults agree with
  // the program's globals.
  std::vector<std::string> words = OptionArguments(qarn::Options(), true);
  ASSERT_FALSE(words.empty());
  EXPECT_TRUE(OptionArguments(qarn::Options()).empty());
  words.insert(words.begin(), "qarn");
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(&w[0]);
  ResetProcessState();
  InstallDefaultSeeds();
  ParseCommandLine(int(argv.size()), argv.data());
  // Copied now because the reset below overwrites the same globals. Both lists must name them in
  // the same order, as the loop compares by position and prints just the index.
  const int parsed[] = {gp_alpha_percent, gp_indels_percent, gp_mutations_percent, gp_minimum_score_seeds,
                        gp_matrix_preset, gp_distdiag, gp_xdrop, gp_nbmaxlines, gp_win_min, gp_win_max,
                        gp_win_mul, gp_reverse, gp_hash_size, gp_hash_element, gp_threads};
  const double parsed_reals[] = {gp_expectation_value, gp_entropy_min};
  ResetProcessState();
  const int defaults[] = {gp_alpha_percent, gp_indels_percent, gp_mutations_percent, gp_minimum_score_seeds,
                          gp_matrix_preset, gp_distdiag, gp_xdrop, gp_nbmaxlines, gp_win_min, gp_win_max,
                          gp_win_mul, gp_reverse, gp_hash_size, gp_hash_element, gp_threads};
  for (size_t k = 0; k < sizeof defaults / sizeof *defaults; k++) EXPECT_EQ(parsed[k], defaults[k]) << k;
  // An exact comparison: the number written as a word has to parse back to the identical double.
  EXPECT_EQ(parsed_reals[0], gp_expectation_value);
  EXPECT_EQ(parsed_reals[1], gp_entropy_min);
}

TEST(Library, RefusalsThrowTheProgramsMessageAndStatus) {
  const qarn::SequenceSet mt = qarn::SequenceSet::read(Fixture("MT-human.fa"));
  // The message is a std::string so that EXPECT_EQ with what() compares text; two char pointers
  // would be compared as addresses, which is why literals use EXPECT_STREQ.
  struct Refusal {
    qarn::Options options;
    std::string message;
  };
  const Refusal refusals[] = {
      {With([](qarn::Options &o) { o.xdrop = 101; }), "\"--Xdrop\" is followed by an integer outside the valid range"},
      {With([](qarn::Options &o) { o.threads = 65; }),
       "\"--threads\" is followed by an integer outside the valid range (1 to 64)"},
      {With([](qarn::Options &o) { o.minimum_score_seeds = 3; }), "weight needs to be under s."},
      {With([](qarn::Options &o) { o.gaps = {3}; }), "\"--Gaps\" takes two values (open, extend)"},
      {With([](qarn::Options &o) { o.patterns = {"ACGT"}; }),
       " pattern \"ACGT\"  doesn't have any \"#\" or \"@\" character"},
  };
  for (const Refusal &r : refusals) {
    try {
      // Construction and search share the try block, so the test accepts the refusal from either
      // one.
      qarn::Aligner(r.options).align_self(mt, 0);
      ADD_FAILURE() << "accepted: " << r.message;
    } catch (const qarn::Error &e) {
      EXPECT_EQ(e.what(), r.message);
      EXPECT_EQ(e.status(), 255);
    }
  }
  try {
    qarn::SequenceSet::read(kFixtures + "binary.bin");
    ADD_FAILURE() << "a binary file was read";
  } catch (const qarn::Error &e) {
    // The same text as the program's message, without its final line end.
    EXPECT_EQ(e.what(), "* \"" + kFixtures + "binary.bin\" is not a FASTA file");
    EXPECT_EQ(e.status(), 255);
  }
  // The set holds one record, so 1 is the first index past its end; -2 is refused with a different
  // message.
  for (const int record : {1, -2}) {
    try {
      qarn::Aligner().align(mt, record, mt);
      ADD_FAILURE() << "record " << record << " searched";
    } catch (const qarn::Error &e) {
      EXPECT_STREQ(e.what(),
                   record == 1 ? "record 1 is not in the set of 1 records" : "record -2 is not a query record");
      EXPECT_EQ(e.status(), 255);
    }
  }
  // The state is fresh after a refusal: the next search succeeds.
  EXPECT_FALSE(qarn::Aligner().align_self(mt, 0).statistics.empty());
}

TEST(Library, ASearchWritesNothingAndReportsProgress) {
  char name[] = "/tmp/qarn_library_out_XXXXXX";
  const int capture = mkstemp(name);
  // Output buffered by earlier tests has to leave before the redirection, or it would be counted
  // as written by the search.
  fflush(nullptr);
  const int out = dup(STDOUT_FILENO), err = dup(STDERR_FILENO);
  dup2(capture, STDOUT_FILENO);
  dup2(capture, STDERR_FILENO);
  std::vector<double> fractions[2];
  std::vector<std::string> refused;  // a set read from the callback would wait for the search
  qarn::Options options;
  // The callback runs during the search and fills vectors held by reference, indexed by strand 0
  // or 1. The exception is caught inside, so the refused read does not interrupt the search that
  // is reporting.
  options.progress = [&](int strand, double fraction) {
    fractions[strand].push_back(fraction);
    try {
      qarn::SequenceSet::from_string("ACGT");
    } catch (const qarn::Error &e) {
      refused.push_back(e.what());
    }
  };
  const qarn::SequenceSet mt = qarn::SequenceSet::read(Fixture("MT-human.fa"));
  const qarn::Result result = qarn::Aligner(options).align(mt, 0, qarn::SequenceSet::read(Fixture("MT-orang.fa")));
  try {
    qarn::Options bad;
    // A refused search runs under the capture as well, so a message printed on that path would
    // also be noticed.
    bad.costs = {3, -1, 5000};
    qarn::Aligner(bad).align_self(mt, 0);
  } catch (const qarn::Error &) {
  }
  // Flushed while the capture is still in place, so text waiting in a buffer is counted too.
  fflush(nullptr);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  close(out);
  close(err);
  // The end offset is the file's size, so 0 means nothing was written. The checks wait until the
  // streams are restored, since their own failure messages would otherwise go into the capture.
  EXPECT_EQ(lseek(capture, 0, SEEK_END), 0);
  close(capture);
  unlink(name);
  EXPECT_FALSE(result.alignments.empty());
  // One refusal is expected for each progress call, over both strands together.
  EXPECT_EQ(refused, std::vector<std::string>(fractions[0].size() + fractions[1].size(),
                                              "a progress callback cannot start a search or read a sequence set"));
  for (const std::vector<double> &f : fractions) {
    ASSERT_FALSE(f.empty());
    // Fractions must rise strictly, so a repeated value fails; with the last at most 1, the
    // earlier ones are below it.
    for (size_t k = 1; k < f.size(); k++) EXPECT_LT(f[k - 1], f[k]);
    EXPECT_LE(f.back(), 1.0);
  }
}

TEST(Library, SearchesFromSeveralThreadsTakeTurns) {
  const qarn::SequenceSet query = qarn::SequenceSet::read(Fixture("multi_query.fa"));
  const qarn::SequenceSet subject = qarn::SequenceSet::read(Fixture("multi_subject.fa"));
  const std::string alone = PafLines(qarn::Aligner().align(query, 0, subject));
  // Each thread writes its own element and shares just the two input sets, so the results need no
  // lock; they are read after the joins.
  std::string together[4];
  std::vector<std::thread> threads;
  for (std::string &paf : together)
    threads.emplace_back([&] { paf = PafLines(qarn::Aligner().align(query, 0, subject)); });
  for (std::thread &t : threads) t.join();
  for (const std::string &paf : together) EXPECT_EQ(paf, alone);
}

}  // namespace
