// What the picture shows: the two axes (records in order, their offsets and
// total length, a title) and, per alignment, the axis records it falls on.
// A self comparison puts the same records on both axes and draws every
// alignment a second time mirrored about the diagonal, since qarn reports
// each pair of copies once.
#ifndef QARN_DOTPLOT_PLOT_H
#define QARN_DOTPLOT_PLOT_H

#include <cstdint>
#include <string>
#include <vector>

#include "alignments.h"

enum class PlotMode { kAuto, kSelf, kPair };

struct Axis {
  std::vector<std::string> names;  // records in axis order
  std::vector<uint64_t> lengths;
  std::vector<uint64_t> offsets;   // start of each record along the axis
  uint64_t total = 0;              // bases along the axis
  std::string title;               // one record's name, else the FASTA file's name, else a word
};

struct Plot {
  Axis x, y;                       // query along x, subject along y
  std::vector<uint32_t> x_record;  // query record index -> x axis record
  std::vector<uint32_t> y_record;  // subject record index -> y axis record
  bool self = false;
  uint64_t forward = 0, reverse = 0;  // alignments drawn per strand (mirrors not counted)
};

// Self comparison as qarn reports it: every alignment within one record and
// all forward ones on the same side of the diagonal or starting on it, none
// of them a gap-free stretch aligned with itself.
bool LooksLikeSelfComparison(const AlignmentSet &set);

// Builds the axes. `query_file` and `subject_file` (empty when not given)
// name the FASTA files for the axis titles.
Plot BuildPlot(const AlignmentSet &set, PlotMode mode, const std::string &query_file,
               const std::string &subject_file);

#endif
