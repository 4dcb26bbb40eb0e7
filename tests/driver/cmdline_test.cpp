/*
 * Runs the command-line parser on literal argument lists and compares the resulting global
 * variables, standard error text and exit status with exact expectations. Parse puts the shared
 * gp_ globals back to their start-up state before parsing, so a test calls it first and then reads
 * them in the same process. Refusals, help and version end the process, so those cases run in a
 * child, either through EXPECT_EXIT or through ParseInChild when standard output matters too.
 * Expected error text is built by ErrorText around the usage screen, with UsageWith adjusting a
 * value that an accepted option has changed. The last group of tests calls the separate checks
 * that follow a successful parse.
 */
#include "driver/cmdline.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/global_var.h"
#include "driver/main.h"
#include "seeds/kword.h"
#include "test_support.h"

namespace {

using testing::ExitedWithCode;

const std::string kSeparator = std::string(79, ' ') + "\n";

// The usage screen with its default values (the main screen, then the
// block of extensions): the one copy, shared with the end-to-end cases.
const std::string kDefaultUsage = [] {
  // Binary mode keeps the bytes unchanged, because the tests compare this text exactly with what
  // the program writes. If the file can't be opened the string is simply empty, and the failure
  // shows up later as mismatches in the tests that use it.
  std::ifstream in(std::string(QARN_TEST_DATA) + "/e2e/usage.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}();

// Builds the complete text expected on standard error: the red heading, the colour reset, the
// message, then the usage screen. Callers match it with Eq, so extra output before or after it
// fails the test. Pass a different usage when accepted options have already changed a displayed
// value.
std::string ErrorText(const std::string &message, const std::string &usage = kDefaultUsage) {
  return "\33[31m** ERROR:\n  \33[0m\n" + message + "\n" + usage;
}

// The default usage screen with one shown value changed.
std::string UsageWith(const std::string &from, const std::string &to) {
  // Replaces the first occurrence alone, so the searched text must be long enough to pick out the
  // right option, as "file (default 1)" does. If it is absent the screen comes back unchanged, and
  // the mismatch appears in the caller's comparison.
  std::string usage = kDefaultUsage;
  size_t at = usage.find(from);
  if (at != std::string::npos) usage.replace(at, from.size(), to);
  return usage;
}

// A readable FASTA file shared by the tests.
const std::string &SampleFile() {
  // The static initialiser runs on the first call in a process, and later calls return the same
  // path. That lets tests compare gp_files[0] with SampleFile() and build sibling files in its
  // directory.
  static std::string path = [] {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/qarn_cmdline_XXXXXX";
    std::string p = std::string(mkdtemp(dir)) + "/sample.fa";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(p) << ">s\nACGTACGT\n";
    return p;
  }();
  return path;
}

// Runs ParseCommandLine on "qarn" followed by args, from the start-up
// state: defaults with unset costs and the default patterns.
void Parse(const std::vector<std::string> &args, const char *program = "qarn") {
  // Without this reset, values and file names from an earlier Parse in the same process would leak
  // into the next case. The default patterns must also be in place before parsing, since tests
  // without "-p" still rely on their weight.
  ResetProcessState();
  InstallDefaultSeeds();
  ComputeLength();
  // The parser takes char pointers, so the const arguments are copied into writable strings. These
  // copies die when Parse returns, so anything a test reads from the globals afterwards must not
  // point into them.
  std::vector<std::string> words = args;
  std::vector<char *> argv{const_cast<char *>(program)};
  for (std::string &w : words) argv.push_back(&w[0]);
  // Adds the null pointer that ends a conventional argv; it is not counted in argc. For {"-r",
  // "1"} the vector holds four entries and argc is 3.
  argv.push_back(nullptr);
  ParseCommandLine(int(argv.size()) - 1, argv.data());
}

// What a child left behind: its exit status, or -1 if it did not exit normally, and the full
// contents of both streams.
struct Captured {
  int status;
  std::string out, err;
};

std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs Parse in a child process and captures both streams and the status.
Captured ParseInChild(const std::vector<std::string> &args) {
  char dir[] = "/tmp/qarn_child_XXXXXX";
  std::string base = mkdtemp(dir);
  std::string out = base + "/out", err = base + "/err";
  // Buffered output would otherwise be copied into the child by fork and written a second time.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Status 100 marks a failed redirection, so it can't be confused with the parser's 255 or with
    // the 0 used below for a parse that returned.
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(100);
    Parse(args);
    // _exit does not flush stdio buffers, so this has to be done by hand. _exit is used so that
    // the child doesn't run the exit handlers inherited from the test program.
    fflush(nullptr);
    _exit(0);
  }
  int wstatus = 0;
  // The files are read after the child has ended, when its output is complete.
  waitpid(pid, &wstatus, 0);
  Captured c{WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, Slurp(out), Slurp(err)};
  unlink(out.c_str());
  unlink(err.c_str());
  // rmdir removes only an empty directory, hence the two unlinks first.
  rmdir(base.c_str());
  return c;
}

// Joins n copies of "##" with commas and no trailing comma: Patterns(3) gives "##,##,##". Used to
// sit exactly at the limit of 31 patterns and one above it.
std::string Patterns(int n) {
  std::string list;
  for (int k = 0; k < n; k++) list += (k ? ",##" : "##");
  return list;
}

// Help shares status 255 with errors, so the two are told apart by standard error: bare usage for
// help, a heading and message for a refusal. In both cases standard output receives just the
// colour reset.
TEST(CommandLine, HelpWritesUsageAndResetsColourOnStdout) {
  Captured c = ParseInChild({"-h"});
  EXPECT_EQ(c.status, 255);
  EXPECT_EQ(c.out, "\33[0m\n");
  EXPECT_EQ(c.err, kDefaultUsage);
  // --help after a missing file is never reached: the file is refused first.
  Captured late = ParseInChild({"no_such_file.fa", "--help"});
  EXPECT_EQ(late.err, ErrorText("Can't open file \"no_such_file.fa\""));
  Captured error = ParseInChild({"-X"});
  EXPECT_EQ(error.status, 255);
  EXPECT_EQ(error.out, "\33[0m\n");
}

TEST(CommandLine, UsageShowsValuesOfEarlierOptions) {
  // Options are applied from left to right, so the screen printed at "--help" reflects what came
  // before it. The final "-X 60" is never reached, which is why 50 is expected for that option.
  Captured c = ParseInChild({"-X", "50", "-E", "0.5", "-O", "7", "-S", "2", "-T", "0", "-s", "9", "-e", "2",
                             "-a", "7", "-i", "9", "-m", "30", "-W", "1,2", "-w", "0", "-Hsize", "3",
                             "-Helem", "4", "--help", "-X", "60"});
  EXPECT_EQ(c.status, 255);
  std::string expected = kDefaultUsage;
  // Each search text carries enough context to be distinct: "(default 25)" does not match
  // "(default 25%)", and "(default 16). NOTE" does not match "(default 16384)". The entropy value
  // is shown with two decimals, so "2" appears as 2.00.
  const char *edits[][2] = {{"(default 25)", "(default 50)"},
                            {"(default 10)\n", "(default 0.5)\n"},
                            {"(default 10000)", "(default 7)"},
                            {"file (default 1)", "file (default 2)"},
                            {"(default 36 bp)", "(default 0 bp)"},
                            {"(default 13 bp)", "(default 9 bp)"},
                            {"default 3.10)", "default 2.00)"},
                            {"(default 5%)", "(default 7%)"},
                            {"(default 8%)", "(default 9%)"},
                            {"(default 25%)", "(default 30%)"},
                            {"<16,262144>", "<1,2>"},
                            {"(default 16). NOTE", "(default 0). NOTE"},
                            {"(default 65536)", "(default 3)"},
                            {"(default 16384)", "(default 4)"}};
  for (auto &edit : edits) {
    size_t at = expected.find(edit[0]);
    // Stops the test if the usage file no longer contains a searched text; replace would otherwise
    // throw on npos.
    ASSERT_NE(at, std::string::npos) << edit[0];
    expected.replace(at, strlen(edit[0]), edit[1]);
  }
  EXPECT_EQ(c.err, expected);
  EXPECT_EQ(c.out, "\33[0m\n");
}

TEST(CommandLine, VersionGoesToStderrWithStatus255) {
  // Parsing ends at "--version": the trailing "-X" has no value, yet no error is reported. Unlike
  // help, version writes nothing to standard output, not even the colour reset.
  Captured c = ParseInChild({"-r", "1", "--version", "-X"});
  EXPECT_EQ(c.status, 255);
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(c.err, "version 1.09\n");
}

TEST(CommandLine, EveryValueOptionWithoutItsValue) {
  const char *words[] = {"-a", "--alpha", "-i", "--indels", "-m", "--mutations", "-s", "--minimumscoreseeds",
                         "-M", "--Matrix", "-T", "--Tandems", "-X", "--Xdrop", "-O", "--nbO", "-S", "-G",
                         "--Gaps", "-C", "--Costs", "-W", "--Windows", "-w", "--window", "-E",
                         "--Expectation", "-L", "--Lambda", "-r", "--reverse", "-d", "--display", "-e",
                         "--entropy", "-Helem", "-Hsize"};
  // The option is the last word, so there is nothing to take as its value. Eq checks the whole of
  // standard error, and the message must quote the spelling used, short or long.
  for (const char *word : words)
    EXPECT_EXIT(Parse({SampleFile(), word}), ExitedWithCode(255),
                testing::Eq(ErrorText(std::string("\"") + word + "\" found without argument")))
        << word;
  for (const char *word : {"-p", "--pattern"})
    EXPECT_EXIT(Parse({word}), ExitedWithCode(255),
                testing::Eq(ErrorText(std::string("\"") + word + "\" found without motif")));
  for (const char *word : {"-o", "--output"})
    EXPECT_EXIT(Parse({word}), ExitedWithCode(255),
                testing::Eq(ErrorText(std::string("\"") + word + "\" found without filename")));
}

// Arguments to append after the sample file, and the message expected between the error heading
// and the default usage screen.
struct BadCase {
  std::vector<std::string> args;
  std::string message;
};

TEST(CommandLine, BadValuesAreRefusedWithTheirMessage) {
  // One more than the 31 patterns accepted in PatternListSplitting.
  const std::string too_many = Patterns(32);
  // A "#" weighs two bits and a "@" one, so 16 "#" reach 32. The table also tries 15 "#" plus "@",
  // which gives 31 and is refused as well.
  const std::string heavy(16, '#');  // 32 bits
  // Bounds are probed just outside the accepted range, with the accepted ends tested further down.
  // The wording depends on the parser used: 99999999999 is "not followed by an integer" for "-X",
  // but "out of the range" inside a pair or a cost list. For "-d", names are case-sensitive, and
  // the number 4 is refused even though "paf" is stored as 4.
  const BadCase cases[] = {
      {{"-a", "0"}, "\"-a\" is followed by an integer outside the valid range"},
      {{"-a", "100"}, "\"-a\" is followed by an integer outside the valid range"},
      {{"--mutations", "100"}, "\"--mutations\" is followed by an integer outside the valid range"},
      {{"-i", "101"}, "\"-i\" is followed by an integer outside the valid range"},
      {{"-X", "101"}, "\"-X\" is followed by an integer outside the valid range"},
      {{"-M", "4"}, "\"-M\" is followed by an integer outside the valid range"},
      {{"-O", "-1"}, "\"-O\" is followed by an integer outside the valid range"},
      {{"-S", "-1"}, "\"-S\" is followed by an integer outside the valid range"},
      {{"-d", "4"}, "\"-d\" is followed by an integer outside the valid range"},
      {{"-d", "PAF"}, "\"-d\" is not followed by an integer"},
      {{"-d", "blast6"}, "\"-d\" is not followed by an integer"},
      {{"-r", "3"}, "\"-r\" is followed by an integer outside the valid range"},
      {{"-d", "-1"}, "\"-d\" is followed by an integer outside the valid range"},
      {{"-T", "-5"}, "\"-T\" is followed by an integer outside the valid range"},
      {{"-Hsize", "-1"}, "\"-Hsize\" is followed by an integer outside the valid range"},
      {{"-X", "99999999999"}, "\"-X\" is not followed by an integer"},
      {{"-s", "2147483648"}, "\"-s\" is not followed by an integer"},
      // Twice the group size must stay an int.
      {{"-s", "1073741824"}, "\"-s\" is followed by an integer outside the usable range (0 to 1073741823)"},
      {{"--minimumscoreseeds", "2147483647"},
       "\"--minimumscoreseeds\" is followed by an integer outside the usable range (0 to 1073741823)"},
      {{"-w", "-2147483649"}, "\"-w\" is not followed by an integer"},
      {{"-X", "abc"}, "\"-X\" is not followed by an integer"},
      {{"-Helem", ""}, "\"-Helem\" is not followed by an integer"},
      {{"-E", "1e11"}, "\"-E\" is followed by a double outside the valid range"},
      {{"-E", "0"}, "\"-E\" is followed by a double outside the valid range"},
      {{"-e", "6.01"}, "\"-e\" is followed by a double outside the valid range"},
      {{"-e", "-0.1"}, "\"-e\" is followed by a double outside the valid range"},
      {{"-e", "nan"}, "\"-e\" is followed by a double outside the valid range"},
      {{"-E", "abc"}, "\"-E\" is not followed by a double"},
      {{"-E", "1e999"}, "\"-E\" is not followed by a double"},
      {{"-G", "5"}, "\"-G\" is not followed by an <int>,<int>"},
      {{"-G", "5;4"}, "\"-G\" is not followed by an <int>,<int>"},
      {{"--Windows", "1,"}, "\"--Windows\" is not followed by an <int>,<int>"},
      {{"-W", "x,1"}, "\"-W\" is not followed by an <int>,<int>"},
      {{"-G", "-11,2"}, "\"-G\" is followed by integers out of the range"},
      {{"-W", "5,-1"}, "\"-W\" is followed by integers out of the range"},
      {{"-G", "99999999999,1"}, "\"-G\" is followed by integers out of the range"},
      {{"-L", "0.2,0"}, "\"-L\" is followed by integers out of the range"},
      {{"-L", "1e10,1"}, "\"-L\" is followed by integers out of the range"},
      {{"-L", "0.2"}, "\"-L\" is not followed by an <dbl>,<dbl>"},
      {{"--Lambda", ",0.2"}, "\"--Lambda\" is not followed by an <dbl>,<dbl>"},
      {{"-C", "1001"}, "\"-C\" is followed by integers out of the range"},
      {{"-C", "99999999999"}, "\"-C\" is followed by integers out of the range"},
      {{"-C", "3,-1001"}, "\"-C\" is followed by integers out of the range"},
      {{"-C", "3,-2147483647"}, "\"-C\" is followed by integers out of the range"},
      {{"-p", "___"}, " pattern \"___\"  doesn't have any \"#\" or \"@\" character"},
      {{"-p", "abc,def"}, " pattern \"abc,def\"  doesn't have any \"#\" or \"@\" character"},
      {{"-p", too_many}, " pattern \"-p\" has too many seed"},
      {{"--pattern", too_many + ","}, " pattern \"--pattern\" has too many seed"},
      {{"-p", heavy}, "\"-p\" pattern weight must be under 31 bits"},
      {{"-p", "##," + std::string(15, '#') + "@"}, "\"-p\" pattern weight must be under 31 bits"},
      {{"-r0"}, "\"-r0\" is not a valid argument"},
      {{"--xdrop", "5"}, "\"--xdrop\" is not a valid argument"},
      {{"--alpha=5"}, "\"--alpha=5\" is not a valid argument"},
      {{"--S", "1"}, "\"--S\" is not a valid argument"},
      {{"-hv"}, "\"-hv\" is not a valid argument"},
      {{"-o", "/nonexistent_qarn_dir/report.txt"}, "Can't create file \"/nonexistent_qarn_dir/report.txt\""},
      {{"no_such_file.fa", "-r0"}, "Can't open file \"no_such_file.fa\""},
      {{""}, "Can't open file \"\""},
  };
  for (const BadCase &c : cases) {
    // A valid file comes first, so the refusal can't be about a lack of input. The expected screen
    // has its default values, so a refused value must not show up in it.
    std::vector<std::string> args{SampleFile()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EXIT(Parse(args), ExitedWithCode(255), testing::Eq(ErrorText(c.message))) << c.args[0];
  }
}

// Options between the names don't affect the count. The third name is an existing file, so the
// refusal comes from the count and not from a failed open.
TEST(CommandLine, ThirdFileIsRefusedEvenWhenItExists) {
  const std::string &f = SampleFile();
  EXPECT_EXIT(Parse({f, "-r", "1", f, f}), ExitedWithCode(255),
              testing::Eq(ErrorText("Too many files : \"" + f + "\" is the third one ...")));
}

TEST(CommandLine, DashIsStandardInputForOneFileAtMost) {
  const std::string &f = SampleFile();
  Parse({"-", f});
  EXPECT_EQ(gp_nbfiles, 2);
  EXPECT_EQ(std::string(gp_files[0]), "-");
  // "-" keeps its own name in gp_files and is tied to descriptor 0, while a named file gets a
  // fresh descriptor above the three standard ones.
  EXPECT_EQ(gp_file_fds[0], STDIN_FILENO);
  EXPECT_GT(gp_file_fds[1], STDERR_FILENO);  // opened here, once
  Parse({f, "-r", "0", "-"});
  EXPECT_EQ(std::string(gp_files[1]), "-");
  EXPECT_EQ(gp_file_fds[1], STDIN_FILENO);
  EXPECT_EXIT(Parse({"-", "-r", "0", "-"}), ExitedWithCode(255),
              testing::Eq(ErrorText("\"-\" is given twice : standard input can be read only once")));
  // With two inputs already recorded, the count is checked before the repeated "-", so the message
  // is about the third file and not about standard input.
  EXPECT_EXIT(Parse({"-", f, "-"}), ExitedWithCode(255),
              testing::Eq(ErrorText("Too many files : \"-\" is the third one ...")));
}

TEST(CommandLine, OverlongFileNameIsRefusedNotTruncated) {
  // A file whose name is exactly 255 characters exists; a longer argument
  // that starts with it must not open it.
  std::string dir = SampleFile().substr(0, SampleFile().rfind('/') + 1);
  // The whole path, directory included, is 255 characters long. A parser that cut names at that
  // length would turn the longer argument below into this existing file and accept it.
  std::string exact = dir + std::string(255 - dir.size(), 'f');
  std::ofstream(exact) << "ACGT\n";
  Parse({exact});
  EXPECT_EQ(gp_nbfiles, 1);
  EXPECT_EQ(std::string(gp_files[0]), exact);
  std::string longer = exact + "xyz";
  EXPECT_EXIT(Parse({longer}), ExitedWithCode(255), testing::Eq(ErrorText("Can't open file \"" + longer + "\"")));
  unlink(exact.c_str());
}

// The positive 2 and 3 trigger the sign warning, then -1001 is refused for its range. Both texts
// land on standard error in that order, and the warning repeats the program name as given in
// argv[0].
TEST(CommandLine, CostErrorComesAfterItsWarning) {
  EXPECT_EXIT(Parse({"-C", "1,2,3,-1001"}, "./qarn"), ExitedWithCode(255),
              testing::Eq("warning ./qarn converts transition/gp_cost_mismatch/gp_cost_other to negative value\n" +
                          ErrorText("\"-C\" is followed by integers out of the range")));
}

TEST(CommandLine, ValuesAreStoredByShortAndLongWords) {
  // One option word, its value, the global it should set and the number expected there. The rows
  // mix short and long words and include ends of the accepted ranges, such as 1 and 99 for
  // "--alpha".
  struct Case {
    const char *word, *value;
    int *target;
    int expected;
  } cases[] = {
      {"--alpha", "1", &gp_alpha_percent, 1},       {"-a", "99", &gp_alpha_percent, 99},
      {"--indels", "100", &gp_indels_percent, 100}, {"--mutations", "0", &gp_mutations_percent, 0},
      {"--minimumscoreseeds", "1073741823", &gp_minimum_score_seeds, 1073741823},
      {"--Matrix", "0", &gp_matrix_preset, 0},      {"--Tandems", "0", &gp_distdiag, 0},
      {"--Xdrop", "100", &gp_xdrop, 100},           {"--nbO", "1", &gp_nbmaxlines, 1},
      {"-S", "3", &gp_selection_fasta, 3},          {"--window", "0", &gp_win_mul, 0},
      {"-S", "0", &gp_selection_fasta, 0},          {"-d", "paf", &gp_display, 4},
      {"--display", "maf", &gp_display, 5},         {"-d", "blast", &gp_display, 6},
      {"--reverse", "0", &gp_reverse, 0},           {"--display", "3", &gp_display, 3},
      {"-Helem", "12", &gp_hash_element, 12},       {"-Hsize", "+34", &gp_hash_size, 34},
      {"-X", "12abc", &gp_xdrop, 12},  // conversion stops at the first non-digit
  };
  for (const Case &c : cases) {
    Parse({SampleFile(), c.word, c.value});
    EXPECT_EQ(*c.target, c.expected) << c.word << " " << c.value;
  }
  Parse({"-X", "10", SampleFile(), "-X", "20"});
  EXPECT_EQ(gp_xdrop, 20);  // a later occurrence wins
  EXPECT_EQ(gp_nbfiles, 1);
  EXPECT_EQ(std::string(gp_files[0]), SampleFile());
}

TEST(CommandLine, RealsAndPairs) {
  // Takes the largest accepted expectation and entropy. Exact comparison of doubles is fine here,
  // because the text and the literal are the same decimal number and should convert to the same
  // value.
  Parse({"-E", "1e10", "--entropy", "6", "-L", "0.5,1e-9"});
  EXPECT_EQ(gp_expectation_value, 1e10);
  EXPECT_EQ(gp_entropy_min, 6.0);
  EXPECT_EQ(gp_lambda_blast, 0.5);
  EXPECT_EQ(gp_k_blast, 1e-9);
  Parse({"--Expectation", "1e-300", "-e", "0"});
  EXPECT_EQ(gp_expectation_value, 1e-300);
  EXPECT_EQ(gp_entropy_min, 0.0);
  Parse({"-G", "010,0x4"});  // octal and hexadecimal, as "%i,%i" reads them
  EXPECT_EQ(gp_cost_gap_opened, 8);
  EXPECT_EQ(gp_cost_gap_continued, 4);
  // -10 is the lowest gap cost accepted; -11 is refused above. The parser stores the sign as
  // typed, and ResolveGapCosts later turns both values into positive costs.
  Parse({"--Gaps", "-10,-10"});
  EXPECT_EQ(gp_cost_gap_opened, -10);
  EXPECT_EQ(gp_cost_gap_continued, -10);
  ResolveGapCosts();
  EXPECT_EQ(gp_cost_gap_opened, 10);
  EXPECT_EQ(gp_cost_gap_continued, 10);
  Parse({"-W", "0,0"});
  EXPECT_EQ(gp_win_min, 0);
  EXPECT_EQ(gp_win_max, 0);
  // The space after the comma is accepted, as "%i" skips leading white space.
  Parse({"--Windows", "32, 64"});
  EXPECT_EQ(gp_win_min, 32);
  EXPECT_EQ(gp_win_max, 64);
}

TEST(CommandLine, CostsSignRulesAndWarnings) {
  // Capture has to start before Parse and is ended by GetCapturedStderr, so the calls must stay
  // paired. The values are stored in the order match, mismatch, transition, other, and the three
  // positive penalties become -2, -3 and -4.
  testing::internal::CaptureStderr();
  Parse({"-C", "1,2,3,4"}, "myqarn");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "warning myqarn converts transition/gp_cost_mismatch/gp_cost_other to negative value\n");
  EXPECT_EQ(gp_cost_match, 1);
  EXPECT_EQ(gp_cost_mismatch, -2);
  EXPECT_EQ(gp_cost_transition, -3);
  EXPECT_EQ(gp_cost_other, -4);
  // One positive score among the three is enough for the warning.
  for (const char *costs : {"3,2", "3,-1,2", "3,-1,-4,2"}) {
    testing::internal::CaptureStderr();
    Parse({"-C", costs}, "myqarn");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "warning myqarn converts transition/gp_cost_mismatch/gp_cost_other to negative value\n")
        << costs;
  }
  // Left by the last list of the loop, "3,-1,-4,2", whose fourth value was turned negative.
  EXPECT_EQ(gp_cost_other, -2);

  testing::internal::CaptureStderr();
  Parse({"--Costs", "-2"}, "myqarn");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning myqarn converts gp_cost_match to potive value");
  EXPECT_EQ(gp_cost_match, 2);
  EXPECT_EQ(gp_cost_mismatch, QARN_UNSET_SCORE);  // not given: still unset
  EXPECT_EQ(gp_cost_transition, QARN_UNSET_SCORE);
  EXPECT_EQ(gp_cost_other, QARN_UNSET_SCORE);

  testing::internal::CaptureStderr();
  // The second "-C" replaces the scores from the first. The limits 1000 and -1000 are accepted,
  // and a zero mismatch does not count as positive, so no warning is printed.
  Parse({"-C", "5,-1", "-C", "1000,0,-1000,-7,9"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(gp_cost_match, 1000);
  EXPECT_EQ(gp_cost_mismatch, 0);
  EXPECT_EQ(gp_cost_transition, -1000);
  EXPECT_EQ(gp_cost_other, -7);  // a fourth comma ends the last number

  // Here just the match score is given. The other three stay unset through parsing and are filled
  // in by ResolveSubstitutionScores.
  Parse({"-M", "0", "-C", "2"});
  ResolveSubstitutionScores();
  EXPECT_EQ(gp_cost_match, 2);
  EXPECT_EQ(gp_cost_mismatch, -2);
  EXPECT_EQ(gp_cost_transition, -3);
  EXPECT_EQ(gp_cost_other, -1);
}

TEST(CommandLine, PatternListSplitting) {
  // The list splits into "##" and ",#". Two "#" weigh 4 bits and the single one weighs 2, while
  // both patterns span two positions, which gives the minimum of 2.
  Parse({"-p", "##,,#"});  // the second comma opens the next pattern
  ASSERT_EQ(gp_nb_seeds, 2);
  EXPECT_STREQ(gp_motifs[0], "##");
  EXPECT_STREQ(gp_motifs[1], "_#");  // "," rewritten by the measure
  EXPECT_EQ(gp_seeds_bitweight[0], 4);
  EXPECT_EQ(gp_seeds_bitweight[1], 2);
  EXPECT_EQ(gp_seeds_span_min, 2);

  // A character other than "#" or "@" becomes "_" and adds no weight but still counts in the span:
  // "#_@" weighs 2 + 0 + 1 = 3 and spans 3.
  Parse({"-p", "#x@,"});  // a trailing comma adds no empty pattern
  ASSERT_EQ(gp_nb_seeds, 1);
  EXPECT_STREQ(gp_motifs[0], "#_@");
  EXPECT_EQ(gp_seeds_bitweight[0], 3);
  EXPECT_EQ(gp_seeds_span[0], 3);

  Parse({"-p", "#__,___", "-p", ",##"});  // later list replaces; leading comma kept in the segment
  ASSERT_EQ(gp_nb_seeds, 1);
  EXPECT_STREQ(gp_motifs[0], "_##");

  // The "#" in the first pattern satisfies the check for the list, so "___" is stored with weight
  // 0. Given alone, the same pattern is refused.
  Parse({"-p", "#_,___"});  // the check covers the whole list, not each pattern
  ASSERT_EQ(gp_nb_seeds, 2);
  EXPECT_EQ(gp_seeds_bitweight[1], 0);

  Parse({"--pattern", Patterns(31)});
  EXPECT_EQ(gp_nb_seeds, 31);
  EXPECT_STREQ(gp_motifs[30], "##");

  Parse({"-p", "@" + std::string(14, '#') + "_@"});  // 30 bits: the largest weight accepted
  EXPECT_EQ(gp_seeds_bitweight[0], 30);
}

TEST(CommandLine, ReportFileIsCreatedAtOnce) {
  std::string dir = SampleFile().substr(0, SampleFile().rfind('/') + 1);
  std::string first = dir + "first.txt", second = dir + "second.txt";
  // Existing content makes the truncation visible; a size of 0 below would prove less on a new
  // file.
  std::ofstream(first) << "old content";
  Parse({"-o", first, "--output", second});
  struct stat st;
  ASSERT_EQ(stat(first.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);  // truncated, left empty
  ASSERT_EQ(stat(second.c_str(), &st), 0);
  ASSERT_NE(gv_outstream, nullptr);
  fputs("x", gv_outstream);
  // Closing flushes the character before Slurp reads the file. Clearing the global keeps a closed
  // stream from being seen by the next Parse.
  fclose(gv_outstream);
  gv_outstream = nullptr;
  EXPECT_EQ(Slurp(second), "x");
  unlink(first.c_str());
  unlink(second.c_str());
}

TEST(CommandLineChecks, NoFileFound) {
  Parse({"-r", "1"});
  // These two checks return normally with no input file, so the missing file is reported by
  // CheckFilesGiven alone.
  CheckSeedWeight();
  CheckSelectedRecord(1);
  EXPECT_EXIT(CheckFilesGiven(), ExitedWithCode(255),
              testing::Eq(ErrorText("No file found ... give at least one file ...")));
  Parse({});  // an empty command line parses; the check reports it
  EXPECT_EQ(gp_nbfiles, 0);
}

TEST(CommandLineChecks, SeedWeightAgainstGroupSize) {
  Parse({SampleFile(), "-s", "11"});  // default pattern 0 weighs 20 < 22
  CheckFilesGiven();
  CheckSeedWeight();
  // The weight must be strictly below twice the group size: 20 < 22 passes above, while 2 * 10 =
  // 20 is refused here. The usage screen printed with the error shows the "-s" value in force.
  Parse({SampleFile(), "-s", "10"});
  EXPECT_EXIT(CheckSeedWeight(), ExitedWithCode(255),
              testing::Eq(ErrorText("weight needs to be under s.", UsageWith("(default 13 bp)", "(default 10 bp)"))));
  Parse({SampleFile(), "-s", "1073741823"});  // the largest group size: twice it is INT_MAX - 1
  CheckSeedWeight();
  // Lowest end of the rule: "@" weighs 1 bit, which is not below 2 * 0.
  Parse({SampleFile(), "-s", "0", "-p", "@"});
  EXPECT_EXIT(CheckSeedWeight(), ExitedWithCode(255),
              testing::Eq(ErrorText("weight needs to be under s.", UsageWith("(default 13 bp)", "(default 0 bp)"))));
}

TEST(CommandLineChecks, SelectedRecord) {
  // The argument acts as the number of records available: record 2 is accepted when there are 2
  // and refused when there is 1.
  Parse({SampleFile(), "-S", "2"});
  CheckSelectedRecord(2);
  EXPECT_EXIT(CheckSelectedRecord(1), ExitedWithCode(255),
              testing::Eq(ErrorText("selected fastachunk does not exist in \"" + SampleFile() +
                                    "\" file , please check your -S parameter",
                                    UsageWith("file (default 1)", "file (default 2)"))));
}

TEST(CommandLineChecks, TooLargeRhoUsesTheErrorLayout) {
  // "-m 99" is within the range the parser accepts, so it reaches the refusal, which is called
  // directly here. The value must appear both in the message and in the usage screen.
  Parse({SampleFile(), "-m", "99"});
  EXPECT_EXIT(Refuse_ChainingBound(), ExitedWithCode(255),
              testing::Eq(ErrorText("the mutation rate \"-m 99\" is too high for the first seed pattern: the "
                                    "chaining distance rho would exceed 2097151 positions (lower -m or -a, or use "
                                    "a lighter first pattern)",
                                    UsageWith("(default 25%)", "(default 99%)"))));
}

}  // namespace
