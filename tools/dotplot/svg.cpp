/*
 * Draws a dot plot as SVG text, mapping base positions to pixels and appending markup to a buffer
 * that goes out in large pieces. WriteSvg drives it: it settles the plot size, tick steps and left
 * margin first, because every later coordinate depends on them, then emits the parts in painting
 * order, so later elements cover earlier ones. One Frame carries the geometry and one Writer the
 * output and error state through the helpers. Coordinates are formatted by AppendTenths, and names
 * and titles pass through XmlText before they enter the markup.
 */
#include "svg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// A const at namespace scope is private to its source file in C++ unless declared extern, so these
// three rely on the extern declarations in svg.h being included above.
const char kForwardColour[] = "#1f4fd8";
const char kReverseColour[] = "#e0301e";
const char kBackgroundColour[] = "#ffffff";

namespace {

const char kBoundaryColour[] = "#a0a0a0";
const int kCharWidth = 7;           // pixels per character at font size 12, roughly
const int kTop = 56;                // title and legend
const int kBottom = 62;             // ticks, labels, record names, axis title
const int kRight = 24;
const size_t kSegmentsPerPath = 1000;  // keeps each path attribute short for renderers
const size_t kFlushSize = 1 << 20;

// Output through one growing buffer, written out in large pieces.
struct Writer {
  FILE *out = nullptr;
  std::string buffer;
  bool ok = true;
  void Flush() {
    // A short write clears ok and nothing sets it again, so one failure anywhere stays visible at
    // the end. The buffer is emptied even then, so memory stays bounded while the remaining markup
    // is produced.
    if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size()) ok = false;
    buffer.clear();
  }
  void Put(const std::string &text) {
    buffer += text;
    if (buffer.size() >= kFlushSize) Flush();
  }
};

std::string Px(double value) {
  std::string text;
  AppendTenths(text, value);
  return text;
}

// Maps bases to SVG pixels. SVG y grows downward, so Y subtracts from the bottom edge: with top 56
// and height 800, base 0 lands at 856 and the end of the axis at 56.
struct Frame {
  double left, top, width, height;
  double x_scale, y_scale;  // pixels per base
  double X(uint64_t base) const { return left + double(base) * x_scale; }
  double Y(uint64_t base) const { return top + height - double(base) * y_scale; }
};

uint64_t LongestRecord(const Axis &axis) {
  uint64_t longest = 0;
  for (uint64_t length : axis.lengths) longest = std::max(longest, length);
  return longest;
}

// Rounds the longest record down to a multiple of step and measures the label there. For 1730000
// bases and step 500000 that is "1.5", 3 characters. The step must not be zero, which TickStep
// ensures.
size_t LongestLabel(const Axis &axis, uint64_t step) {
  uint64_t longest = LongestRecord(axis);
  return TickLabel(longest - longest % step, step, longest).size();
}

void WriteBoundaries(Writer &w, const Frame &f, const Axis &x, const Axis &y) {
  w.Put("<g id=\"record-boundaries\" stroke=\"" + std::string(kBoundaryColour) + "\" stroke-width=\"1\">\n");
  for (size_t i = 1; i < x.offsets.size(); ++i)
    w.Put("<line vector-effect=\"non-scaling-stroke\" x1=\"" + Px(f.X(x.offsets[i])) + "\" y1=\"" + Px(f.top) +
          "\" x2=\"" + Px(f.X(x.offsets[i])) + "\" y2=\"" + Px(f.top + f.height) + "\"/>\n");
  for (size_t i = 1; i < y.offsets.size(); ++i)
    w.Put("<line vector-effect=\"non-scaling-stroke\" x1=\"" + Px(f.left) + "\" y1=\"" + Px(f.Y(y.offsets[i])) +
          "\" x2=\"" + Px(f.left + f.width) + "\" y2=\"" + Px(f.Y(y.offsets[i])) + "\"/>\n");
  w.Put("</g>\n");
}

// Ticks of each record from its own start; a label is left out where it would
// run into the previous one.
void WriteXTicks(Writer &w, const Frame &f, const Axis &axis, uint64_t step, double spacing) {
  w.Put("<g id=\"x-ticks\" stroke=\"#000000\" stroke-width=\"1\">\n");
  // Labels are collected while the tick lines go out, because they belong to a second group with
  // its own text anchor and without the stroke.
  std::string labels;
  uint64_t longest = LongestRecord(axis);
  // Far left of the picture, so the first tick gets a label. The value carries over from record to
  // record, which also keeps the start label of a short record off the last label of its
  // neighbour.
  double last_label = -1e9;
  double base_line = f.top + f.height;
  for (size_t r = 0; r < axis.names.size(); ++r) {
    // The end is included, so a record whose length is a multiple of step gets a tick at its end,
    // and an empty record still gets one at 0.
    for (uint64_t v = 0; v <= axis.lengths[r]; v += step) {
      double x = f.X(axis.offsets[r] + v);
      w.Put("<line x1=\"" + Px(x) + "\" y1=\"" + Px(base_line) + "\" x2=\"" + Px(x) + "\" y2=\"" +
            Px(base_line + 5) + "\"/>\n");
      if (x - last_label >= spacing) {
        labels += "<text x=\"" + Px(x) + "\" y=\"" + Px(base_line + 18) + "\">" + TickLabel(v, step, longest) + "</text>\n";
        last_label = x;
      }
    }
  }
  w.Put("</g>\n<g id=\"x-tick-labels\" text-anchor=\"middle\">\n" + labels + "</g>\n");
}

void WriteYTicks(Writer &w, const Frame &f, const Axis &axis, uint64_t step) {
  w.Put("<g id=\"y-ticks\" stroke=\"#000000\" stroke-width=\"1\">\n");
  std::string labels;
  uint64_t longest = LongestRecord(axis);
  // Pixels shrink as bases grow on this axis, so the sentinel is a huge value and the distance
  // below is taken the other way round than for x.
  double last_label = 1e18;
  for (size_t r = 0; r < axis.names.size(); ++r) {
    for (uint64_t v = 0; v <= axis.lengths[r]; v += step) {
      double y = f.Y(axis.offsets[r] + v);
      w.Put("<line x1=\"" + Px(f.left - 5) + "\" y1=\"" + Px(y) + "\" x2=\"" + Px(f.left) + "\" y2=\"" + Px(y) +
            "\"/>\n");
      if (last_label - y >= 16) {
        labels += "<text x=\"" + Px(f.left - 8) + "\" y=\"" + Px(y + 4) + "\">" + TickLabel(v, step, longest) + "</text>\n";
        last_label = y;
      }
    }
  }
  w.Put("</g>\n<g id=\"y-tick-labels\" text-anchor=\"end\">\n" + labels + "</g>\n");
}

// A record name fitted into its stretch of the axis, or nothing when the
// stretch is too short for a few letters.
std::string FittedName(const std::string &name, double pixels) {
  size_t room = pixels > 0 ? size_t(pixels / kCharWidth) : 0;
  if (room < 3) return "";
  if (name.size() <= room) return name;
  return name.substr(0, room - 2) + "..";
}

// An axis with a single record gets no names. The y names are placed by translating first and
// rotating second, which turns each text about its own centre point.
void WriteRecordNames(Writer &w, const Frame &f, const Axis &x, const Axis &y, double y_names_x) {
  w.Put("<g id=\"record-names\" text-anchor=\"middle\" fill=\"#404040\">\n");
  if (x.names.size() > 1)
    for (size_t r = 0; r < x.names.size(); ++r) {
      std::string name = FittedName(x.names[r], double(x.lengths[r]) * f.x_scale);
      if (name.empty()) continue;
      double centre = f.X(x.offsets[r]) + double(x.lengths[r]) * f.x_scale / 2;
      w.Put("<text x=\"" + Px(centre) + "\" y=\"" + Px(f.top + f.height + 34) + "\">" + XmlText(name) + "</text>\n");
    }
  if (y.names.size() > 1)
    for (size_t r = 0; r < y.names.size(); ++r) {
      std::string name = FittedName(y.names[r], double(y.lengths[r]) * f.y_scale);
      if (name.empty()) continue;
      double centre = f.Y(y.offsets[r]) - double(y.lengths[r]) * f.y_scale / 2;
      w.Put("<text transform=\"translate(" + Px(y_names_x) + "," + Px(centre) + ") rotate(-90)\">" + XmlText(name) +
            "</text>\n");
    }
  w.Put("</g>\n");
}

void WriteLegend(Writer &w, const Frame &f, const Plot &plot) {
  std::string forward = "forward strand (" + std::to_string(plot.forward) + ")";
  std::string reverse = "reverse strand (" + std::to_string(plot.reverse) + ")";
  double right = f.left + f.width;
  // Laid out from the right edge by estimated text width. Each item needs 24 pixels before its
  // text for the colour sample, so the 40 taken off for the forward item leaves a gap of 16 before
  // the reverse one.
  double reverse_at = right - double(reverse.size() * kCharWidth) - 24;
  double forward_at = reverse_at - double(forward.size() * kCharWidth) - 40;
  double y = kTop - 14;
  auto item = [&](double at, const char *colour, const std::string &text) {
    w.Put("<line x1=\"" + Px(at) + "\" y1=\"" + Px(y - 4) + "\" x2=\"" + Px(at + 18) + "\" y2=\"" + Px(y - 4) +
          "\" stroke=\"" + colour + "\" stroke-width=\"3\"/>\n<text x=\"" + Px(at + 24) + "\" y=\"" + Px(y) + "\">" +
          text + "</text>\n");
  };
  w.Put("<g id=\"legend\">\n");
  item(forward_at, kForwardColour, forward);
  item(reverse_at, kReverseColour, reverse);
  w.Put("</g>\n");
}

// The alignments of one strand, as paths of straight segments; in a self
// comparison each one again mirrored, unless it lies on the diagonal.
void WriteSegments(Writer &w, const Frame &f, const Plot &plot, const AlignmentSet &set, bool reverse) {
  w.Put(std::string("<g id=\"") + (reverse ? "reverse" : "forward") + "-alignments\" fill=\"none\" stroke=\"" +
        (reverse ? kReverseColour : kForwardColour) + "\" stroke-width=\"1.5\" stroke-linecap=\"square\">\n");
  const char kPathStart[] = "<path vector-effect=\"non-scaling-stroke\" d=\"";
  size_t in_path = 0;
  // Segments are appended straight to the writer's buffer, avoiding temporary strings for every
  // coordinate. Flush clears that same string, so the reference stays valid.
  std::string &out = w.buffer;
  // A segment shorter than a pixel grows to one along its diagonal, since
  // renderers draw no cap on a segment of length zero.
  const double kDot = 0.7;
  auto segment = [&](double x0, double y0, double x1, double y1) {
    // The length is measured as |dx| + |dy|, with the limit at 1.4 pixels. Since y grows downward,
    // a forward dot goes up (minus) and a reverse one down (plus), keeping the slope of its
    // strand.
    if (std::fabs(x1 - x0) + std::fabs(y1 - y0) < 2 * kDot) {
      x1 = x0 + kDot;
      y1 = reverse ? y0 + kDot : y0 - kDot;
    }
    if (in_path == 0) out += kPathStart;
    out.push_back('M');
    AppendTenths(out, x0);
    out.push_back(' ');
    AppendTenths(out, y0);
    out.push_back('L');
    AppendTenths(out, x1);
    out.push_back(' ');
    AppendTenths(out, y1);
    // The count runs across alignments and includes mirrored segments. Flushing is checked only
    // here, when a path closes, so the buffer can pass the flush size by up to one path.
    if (++in_path == kSegmentsPerPath) {
      out += "\"/>\n";
      in_path = 0;
      if (out.size() >= kFlushSize) w.Flush();
    }
  };
  for (const Alignment &a : set.alignments) {
    if (a.reverse != reverse) continue;
    uint64_t xo = plot.x.offsets[plot.x_record[a.query]];
    uint64_t yo = plot.y.offsets[plot.y_record[a.subject]];
    // Query positions run upward from q_from to q_to, so a reverse alignment must start at the
    // high subject end and fall to the low one.
    uint64_t y_first = reverse ? a.s_to : a.s_from, y_last = reverse ? a.s_from : a.s_to;
    segment(f.X(xo + a.q_from), f.Y(yo + y_first), f.X(xo + a.q_to), f.Y(yo + y_last));
    if (!plot.self) continue;
    // Mirrored: the subject interval along x, the query interval along y.
    uint64_t mxo = plot.x.offsets[plot.y_record[a.subject]];
    uint64_t myo = plot.y.offsets[plot.x_record[a.query]];
    // Equal records and equal intervals make the mirror image the same line. This holds for
    // reverse alignments too: they cross the diagonal, and mirroring only swaps their two ends.
    if (mxo == xo && myo == yo && a.s_from == a.q_from && a.s_to == a.q_to) continue;
    uint64_t mx_first = reverse ? a.s_to : a.s_from, mx_last = reverse ? a.s_from : a.s_to;
    segment(f.X(mxo + mx_first), f.Y(myo + a.q_from), f.X(mxo + mx_last), f.Y(myo + a.q_to));
  }
  // Closes the last, partly filled path; a full one was already closed inside the lambda.
  if (in_path != 0) out += "\"/>\n";
  w.Put("</g>\n");
}

}  // namespace

// Rounds to whole tenths first and then works in integers: 12.34 becomes 123 and prints "12.3",
// while -4.0 becomes -40 and prints "-4". A value such as -0.04 rounds to 0 before the sign test,
// so "-0" is never written.
void AppendTenths(std::string &out, double value) {
  // Within the bounds, tenths fit a long long and negate without overflow.
  const double kBound = 1e15;
  // Written as a negated comparison so that NaN, which fails every comparison, enters this branch
  // too.
  if (!(value > -kBound)) value = value < 0 ? -kBound : 0;  // NaN as 0
  if (value > kBound) value = kBound;
  long long tenths = std::llround(value * 10.0);
  if (tenths < 0) {
    out.push_back('-');
    tenths = -tenths;
  }
  char digits[24];
  int n = 0;
  long long whole = tenths / 10;
  // Digits come out lowest first and are reversed below. The do loop runs at least once, so 0.3
  // gets its leading 0. The bound limits the whole part to 16 digits, well within the array.
  do {
    digits[n++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole > 0);
  while (n > 0) out.push_back(digits[--n]);
  if (tenths % 10 != 0) {
    out.push_back('.');
    out.push_back(static_cast<char>('0' + tenths % 10));
  }
}

// Tries 1, 2, 5, 10, 20 and so on. At 800 pixels for 5000000 bases and 60 pixels wanted, 200000
// gives 32 pixels and 500000 gives 80, so 500000 is returned. The cap on power ends the search for
// a scale of 0, as on an empty axis, with 10^15.
uint64_t TickStep(double pixels_per_base, double min_pixels) {
  static const uint64_t kMantissas[] = {1, 2, 5};
  for (uint64_t power = 1;; power *= 10)
    for (uint64_t m : kMantissas)
      if (double(m * power) * pixels_per_base >= min_pixels || power >= 1000000000000000ULL) return m * power;
}

// The thresholds keep labels to at most one decimal: the smallest step is 100000 for Mb and 100
// for kb. Steps from 100 to 999 switch to kb only when the longest record reaches 10000 bases.
uint64_t TickUnitBases(uint64_t step, uint64_t longest) {
  if (step >= 100000) return 1000000;
  if (step >= 1000 || (step >= 100 && longest >= 10000)) return 1000;
  return 1;
}

const char *TickUnit(uint64_t step, uint64_t longest) {
  uint64_t unit = TickUnitBases(step, longest);
  return unit == 1000000 ? "Mb" : unit == 1000 ? "kb" : "bp";
}

std::string TickLabel(uint64_t value, uint64_t step, uint64_t longest) {
  uint64_t unit = TickUnitBases(step, longest);
  int decimals = 0;
  // One decimal for each factor of ten needed to lift the step to the unit: step 200 in kb needs
  // one.
  for (uint64_t s = step; s < unit; s *= 10) ++decimals;
  std::string text = std::to_string(value / unit);
  if (decimals > 0) {
    // Adding unit puts a 1 in front, which preserves leading zeros and is then cut off. For 1400
    // in kb, 400 + 1000 gives "1400", of which "4" is kept, making "1.4". For 2000 the fraction is
    // "0" and is dropped, leaving "2".
    std::string fraction = std::to_string(value % unit + unit).substr(1, size_t(decimals));
    if (fraction.find_first_not_of('0') != std::string::npos) {
      fraction.erase(fraction.find_last_not_of('0') + 1);
      text += "." + fraction;
    }
  }
  return text;
}

std::string XmlText(const std::string &text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // Works whether char is signed or not: bytes from 0x80 are either negative or above the
      // range. Tabs and newlines are replaced as well, and a multi-byte UTF-8 character yields one
      // '?' per byte.
      default: out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
    }
  }
  return out;
}

int PlotHeight(const Plot &plot, const SvgOptions &options) {
  if (options.height > 0) return options.height;
  if (plot.x.total == 0 || plot.y.total == 0) return options.width;
  double height = double(options.width) * double(plot.y.total) / double(plot.x.total);
  // With width 800, a subject twice as long as the query gives 1600 pixels, and one ten times as
  // long is held at 3200. std::clamp needs its lower bound not above the upper one, so the width
  // must be at least 25 here.
  return int(std::clamp(height, 100.0, 4.0 * options.width));
}

bool WriteSvg(FILE *out, const Plot &plot, const AlignmentSet &set, const SvgOptions &options) {
  Frame f{};
  f.width = options.width;
  f.height = PlotHeight(plot, options);
  // An empty axis gets scale 0 instead of a division by zero; all its positions then fall on the
  // axis start.
  f.x_scale = plot.x.total > 0 ? f.width / double(plot.x.total) : 0;
  f.y_scale = plot.y.total > 0 ? f.height / double(plot.y.total) : 0;
  // Ticks at least 60 pixels apart along x (more for long labels), 40 along y;
  // room on the left for the y labels, the y record names and the y title.
  uint64_t x_step = TickStep(f.x_scale, 60), y_step = TickStep(f.y_scale, 40);
  // Two passes: the first step yields a label size, and the step is then chosen again for that
  // spacing. A label of 7 characters asks for (7 + 2) * 7 = 63 pixels. The spacing never drops
  // below 60, so the second step is never smaller than the first.
  double x_spacing = std::max(60.0, double((LongestLabel(plot.x, x_step) + 2) * kCharWidth));
  x_step = TickStep(f.x_scale, x_spacing);
  double label_width = double(LongestLabel(plot.y, y_step) * kCharWidth);
  // Must agree with the x position passed to WriteRecordNames. With several y records, left is
  // label_width + 54, so the names sit at 36, between the axis title at 16 and the tick labels
  // that end 8 pixels before the plot.
  f.left = label_width + 12 + (plot.y.names.size() > 1 ? 18 : 0) + 24;
  f.top = kTop;
  double total_width = f.left + f.width + kRight, total_height = f.top + f.height + kBottom;

  std::string x_title = plot.x.title + " (" + TickUnit(x_step, LongestRecord(plot.x)) + ")";
  std::string y_title = plot.y.title + " (" + TickUnit(y_step, LongestRecord(plot.y)) + ")";
  std::string title = !options.title.empty() ? options.title
                      : plot.self           ? plot.x.title + " against itself"
                                            : plot.x.title + " vs " + plot.y.title;
  Writer w;
  w.out = out;
  w.Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        Px(total_width) + "\" height=\"" + Px(total_height) + "\" viewBox=\"0 0 " + Px(total_width) + " " +
        Px(total_height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n");
  w.Put("<title>" + XmlText(title) + "</title>\n");
  w.Put("<rect width=\"100%\" height=\"100%\" fill=\"" + std::string(kBackgroundColour) + "\"/>\n");
  w.Put("<text x=\"" + Px(f.left + f.width / 2) + "\" y=\"22\" text-anchor=\"middle\" font-size=\"15\" "
        "font-weight=\"bold\">" + XmlText(title) + "</text>\n");
  WriteLegend(w, f, plot);
  WriteBoundaries(w, f, plot.x, plot.y);
  WriteSegments(w, f, plot, set, false);
  WriteSegments(w, f, plot, set, true);
  // Drawn after the alignments so that the outline stays visible over them. The data attributes
  // record the axis totals in bases next to the pixel size, which is enough to convert between the
  // two.
  w.Put("<rect id=\"plot-area\" x=\"" + Px(f.left) + "\" y=\"" + Px(f.top) + "\" width=\"" + Px(f.width) +
        "\" height=\"" + Px(f.height) + "\" data-x-bases=\"" + std::to_string(plot.x.total) + "\" data-y-bases=\"" +
        std::to_string(plot.y.total) + "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>\n");
  if (plot.x.total > 0) WriteXTicks(w, f, plot.x, x_step, x_spacing);
  if (plot.y.total > 0) WriteYTicks(w, f, plot.y, y_step);
  WriteRecordNames(w, f, plot.x, plot.y, f.left - label_width - 18);
  w.Put("<text x=\"" + Px(f.left + f.width / 2) + "\" y=\"" + Px(total_height - 8) + "\" text-anchor=\"middle\">" +
        XmlText(x_title) + "</text>\n");
  w.Put("<text transform=\"translate(16," + Px(f.top + f.height / 2) + ") rotate(-90)\" text-anchor=\"middle\">" +
        XmlText(y_title) + "</text>\n");
  if (set.alignments.empty())
    w.Put("<text x=\"" + Px(f.left + f.width / 2) + "\" y=\"" + Px(f.top + f.height / 2) +
          "\" text-anchor=\"middle\" fill=\"#808080\">no alignment</text>\n");
  w.Put("</svg>\n");
  // Has to come before the result is computed, as it writes the remaining buffer and may still
  // clear ok.
  w.Flush();
  // fwrite can succeed while data still sits in the stdio buffer, so fflush is needed to bring out
  // a late failure such as a full disk. The stream is left open for the caller.
  return w.ok && std::fflush(out) == 0 && !std::ferror(out);
}
