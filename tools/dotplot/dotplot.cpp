/*
 * Runs the whole job in one pass: command line, FASTA tables, alignments, axes, picture. The FASTA
 * tables come before the alignments because reading them fixes the names and lengths that the
 * alignment reader then checks positions against. A step that fails ends the run with a message on
 * standard error and an exit status.
 */
#include "dotplot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "options.h"

namespace {

int Fail(int status, const std::string &message) {
  std::fprintf(stderr, "qarn-dotplot: %s\n", message.c_str());
  return status;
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

  AlignmentSet set;
  if (!options.query_fasta.empty() && !ReadFastaRecords(options.query_fasta, set.queries, error))
    return Fail(1, error);
  if (!options.subject_fasta.empty() && !ReadFastaRecords(options.subject_fasta, set.subjects, error))
    return Fail(1, error);

  bool from_stdin = options.input.empty() || options.input == "-";
  FILE *input = from_stdin ? stdin : std::fopen(options.input.c_str(), "rb");
  if (input == nullptr)
    return Fail(1, "cannot open \"" + options.input + "\": " + std::strerror(errno));
  bool read = ReadAlignments(input, from_stdin ? "standard input" : options.input, options.filter, set, error);
  if (!from_stdin) std::fclose(input);
  if (!read) return Fail(1, error);

  Plot plot = BuildPlot(set, options.mode, options.query_fasta, options.subject_fasta);
  // Opened only once the input has been read and the axes built, so a bad input leaves an existing
  // output file untouched.
  FILE *out = options.output.empty() ? stdout : std::fopen(options.output.c_str(), "wb");
  if (out == nullptr)
    return Fail(1, "cannot create \"" + options.output + "\": " + std::strerror(errno));
  bool written = WriteSvg(out, plot, set, options.svg);
  // fclose writes out what is still buffered, so a full disk may show only here.
  if (out != stdout && std::fclose(out) != 0) written = false;
  if (!written) return Fail(1, "cannot write the picture" + (options.output.empty() ? "" : " to \"" + options.output + "\""));
  return 0;
}
