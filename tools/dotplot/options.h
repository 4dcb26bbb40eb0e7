// Command line of qarn-dotplot: every option is a whole argument followed by
// its value; one optional file argument names the alignment input.
#ifndef QARN_DOTPLOT_OPTIONS_H
#define QARN_DOTPLOT_OPTIONS_H

#include <string>

#include "alignments.h"
#include "plot.h"
#include "svg.h"

struct DotplotOptions {
  std::string input;           // empty or "-": standard input
  std::string output;          // empty: standard output
  std::string query_fasta;     // -q: records along x
  std::string subject_fasta;   // -s: records along y
  AlignmentFilter filter;      // -E, -l
  SvgOptions svg;              // -W, -H, -t
  PlotMode mode = PlotMode::kAuto;  // -m
  bool help = false, version = false;
};

extern const char kDotplotUsage[];
extern const char kDotplotVersion[];

// Fills `options`; returns false with `error` set on a command-line error.
bool ParseDotplotOptions(int argc, char **argv, DotplotOptions &options, std::string &error);

#endif
