// SVG rendering of a dot plot: query along x (left to right), subject along y
// (bottom to top), record boundaries and names on both axes, ticks in bp, kb
// or Mb, a title and a legend, forward alignments in one colour and reverse
// ones in another. Alignment lines keep 1.5 screen pixels at any zoom
// (vector-effect non-scaling-stroke) and square caps, so that even an
// alignment shorter than a pixel shows as a dot.
#ifndef QARN_DOTPLOT_SVG_H
#define QARN_DOTPLOT_SVG_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "alignments.h"
#include "plot.h"

extern const char kForwardColour[];  // "#rrggbb"
extern const char kReverseColour[];
extern const char kBackgroundColour[];

struct SvgOptions {
  int width = 800;   // plot area, pixels
  int height = 0;    // plot area, pixels; 0: width scaled by the axes' length ratio
  std::string title; // empty: built from the axis titles
};

// Tick spacing in bases: the smallest 1, 2 or 5 x 10^k that puts ticks at
// least `min_pixels` apart at `pixels_per_base`.
uint64_t TickStep(double pixels_per_base, double min_pixels);

// Unit of the tick labels ("bp", "kb" or "Mb") for a step on an axis whose
// longest record has `longest` bases, and a label in that unit.
const char *TickUnit(uint64_t step, uint64_t longest);
std::string TickLabel(uint64_t value, uint64_t step, uint64_t longest);

// Appends a pixel coordinate with at most one decimal ("12.3", "-4", "0"),
// without printf; values beyond +-10^15 pixels (far outside any picture)
// are written as that bound, NaN as 0.
void AppendTenths(std::string &out, double value);

// Text made safe for XML: markup characters escaped, bytes outside printable
// ASCII replaced by '?'.
std::string XmlText(const std::string &text);

// Height of the plot area that SvgOptions::height 0 stands for.
int PlotHeight(const Plot &plot, const SvgOptions &options);

// Writes the picture; false when the output cannot be written.
bool WriteSvg(FILE *out, const Plot &plot, const AlignmentSet &set, const SvgOptions &options);

#endif
