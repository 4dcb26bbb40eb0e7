/*
 * Runs in a fixed order: options, a check that the output is not an input, FASTA tables,
 * alignments, plot, picture. One AlignmentSet carries the data through: the FASTA reader fills its
 * record tables, ReadAlignments adds the alignments, and BuildPlot and WriteSvg take the result.
 * Each step's failure ends the run with a message and a nonzero status, so a later step can rely
 * on the earlier ones having succeeded.
 */
#include "dotplot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "options.h"

namespace {

// Hands the status back so that a caller can report and leave in one return statement.
int Fail(int status, const std::string &message) {
  std::fprintf(stderr, "qarn-dotplot: %s\n", message.c_str());
  return status;
}

bool IsStandardInputName(const std::string &name) { return name.empty() || name == "-"; }

// The file an input name reaches ("" and "-": standard input); false when
// there is none to reach.
bool InputIdentity(const std::string &name, struct stat &info) {
  return IsStandardInputName(name) ? fstat(STDIN_FILENO, &info) == 0 : stat(name.c_str(), &info) == 0;
}

// What the -o file is, when it is one of the inputs (by any name or link):
// writing the picture would replace that input. A character device (a
// terminal, /dev/null) holds nothing to lose.
std::string OutputOnInput(const DotplotOptions &options) {
  struct stat out;
  // An output that does not exist yet fails stat and so cannot be an input.
  if (options.output.empty() || stat(options.output.c_str(), &out) != 0 || S_ISCHR(out.st_mode)) return "";
  const struct {
    const std::string &name;
    bool given;
    const char *what;
  } inputs[] = {
      {options.query_fasta, !options.query_fasta.empty(), "the query FASTA file"},
      {options.subject_fasta, !options.subject_fasta.empty(), "the subject FASTA file"},
      {options.input, true, "the alignment input"},
  };
  for (const auto &input : inputs) {
    struct stat in;
    // Device and inode together identify a file, so "a.paf", "./a.paf" and a link to it all match.
    if (input.given && InputIdentity(input.name, in) && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
      return std::string(input.what) +
             (IsStandardInputName(input.name) ? " (standard input)" : " \"" + input.name + "\"");
  }
  return "";
}

}  // namespace

int DotplotMain(int argc, char **argv) {
  DotplotOptions options;
  std::string error;
  if (!ParseDotplotOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "qarn-dotplot: %s\n%s", error.c_str(), kDotplotUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kDotplotUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s\n", kDotplotVersion);
    return 0;
  }

  // Has to come before the output is opened, because mode "wb" truncates the file at once.
  std::string clash = OutputOnInput(options);
  if (!clash.empty())
    return Fail(1, "\"-o\" file \"" + options.output + "\" is " + clash + ": nothing is written");

  AlignmentSet set;
  // Tables are loaded before the alignments because loading marks them fixed, and FindOrAddRecord
  // then returns -1 for an unknown name instead of adding it.
  if (!options.query_fasta.empty() && !ReadFastaRecords(options.query_fasta, set.queries, error))
    return Fail(1, error);
  if (!options.subject_fasta.empty() && !ReadFastaRecords(options.subject_fasta, set.subjects, error))
    return Fail(1, error);

  bool from_stdin = IsStandardInputName(options.input);
  FILE *input = from_stdin ? stdin : std::fopen(options.input.c_str(), "rb");
  if (input == nullptr)
    return Fail(1, "cannot open \"" + options.input + "\": " + std::strerror(errno));
  bool read = ReadAlignments(input, from_stdin ? "standard input" : options.input, options.filter, set, error);
  if (!from_stdin) std::fclose(input);
  if (!read) return Fail(1, error);

  Plot plot = BuildPlot(set, options.mode, options.query_fasta, options.subject_fasta);
  // Can only be judged here: in kAuto mode BuildPlot decides from the alignments whether this is a
  // self comparison.
  if (plot.self && !set.self_problem.empty()) return Fail(1, set.self_problem);
  // Opened only after all input has been accepted, so a run that fails earlier leaves an existing
  // picture untouched.
  FILE *out = options.output.empty() ? stdout : std::fopen(options.output.c_str(), "wb");
  if (out == nullptr)
    return Fail(1, "cannot create \"" + options.output + "\": " + std::strerror(errno));
  bool written = WriteSvg(out, plot, set, options.svg);
  // Buffered data may reach the disk only at fclose, so a full disk can first show up here.
  if (out != stdout && std::fclose(out) != 0) written = false;
  if (!written) return Fail(1, "cannot write the picture" + (options.output.empty() ? "" : " to \"" + options.output + "\""));
  return 0;
}
