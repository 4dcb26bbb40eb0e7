/*
 * Turns the argument list into a DotplotOptions in one pass from left to right, and holds the
 * usage and version texts. Numbers go through small parsers that write their result only on
 * success, so a refused value leaves the field as it was. The first error ends the parse with a
 * message. An option given twice keeps its last value.
 */
#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

const char kDotplotVersion[] = "qarn-dotplot 1.09";

const char kDotplotUsage[] =
    "Usage: qarn-dotplot [options] [alignments]\n"
    "Draws an SVG dot plot of qarn -d 2, BLAST tabular or PAF alignments\n"
    "(standard input when no file or \"-\" is given).\n"
    "  -o <file>   SVG file (default standard output)\n"
    "  -q <fasta>  query records along x: order, names and lengths\n"
    "  -s <fasta>  subject records along y (default: lengths from PAF or the\n"
    "              largest position seen)\n"
    "  -W <int>    width of the plot area in pixels, 100..20000 (default 800)\n"
    "  -H <int>    height of the plot area in pixels, 100..20000 (default: the\n"
    "              width scaled by the length ratio of the axes)\n"
    "  -E <dbl>    draw alignments with an E-value of at most this (default all)\n"
    "  -l <int>    draw alignments at least this long (default 0)\n"
    "  -t <text>   title (default: the two axis names)\n"
    "  -m <mode>   auto, self or pair (default auto: a self comparison when\n"
    "              every alignment lies within one record, all forward ones on\n"
    "              one side of the diagonal); self draws every alignment also\n"
    "              mirrored\n"
    "  -h          this help;  -v  the version\n";

namespace {

// Accepts a number only if it fills the whole text: "800px" stops at the 'p', and an empty text
// leaves end at its start. errno is cleared first because strtol sets it on overflow but does not
// reset it on success. The limits must fit an int, or the cast would change the value.
bool ParseInt(const char *text, long low, long high, int &value) {
  char *end = nullptr;
  errno = 0;
  long parsed = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) return false;
  value = static_cast<int>(parsed);
  return true;
}

bool ParseLength(const char *text, uint64_t &value) {
  char *end = nullptr;
  errno = 0;
  // strtoull would take "-5" and wrap it to a huge length.
  if (text[0] == '-') return false;
  unsigned long long parsed = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') return false;
  value = parsed;
  return true;
}

bool ParseEvalue(const char *text, double &value) {
  char *end = nullptr;
  errno = 0;
  double parsed = std::strtod(text, &end);
  // Written as !(parsed >= 0) so that NaN, which fails every ordering comparison, is refused too;
  // the upper bound stops infinity.
  if (errno != 0 || end == text || *end != '\0' || !(parsed >= 0) || parsed > 1e300) return false;
  value = parsed;
  return true;
}

}  // namespace

bool ParseDotplotOptions(int argc, char **argv, DotplotOptions &options, std::string &error) {
  bool have_input = false;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    // Help and version end the parse at once, so the arguments after them are not looked at.
    if (word == "-h" || word == "--help") {
      options.help = true;
      return true;
    }
    if (word == "-v" || word == "--version") {
      options.version = true;
      return true;
    }
    // A lone "-" fails the size test and is taken as the input name further down.
    if (word.size() > 1 && word[0] == '-') {
      static const char kWithValue[] = "oqsWHElmt";
      if (word.size() != 2 || std::strchr(kWithValue, word[1]) == nullptr) {
        error = "\"" + word + "\" is not an option";
        return false;
      }
      if (i + 1 >= argc) {
        error = "\"" + word + "\" needs a value";
        return false;
      }
      // The next argument is the value whatever it looks like: "-o -x" names an output file "-x".
      const char *value = argv[++i];
      bool ok = true;
      switch (word[1]) {
        case 'o': options.output = value; break;
        case 'q': options.query_fasta = value; break;
        case 's': options.subject_fasta = value; break;
        case 'W': ok = ParseInt(value, 100, 20000, options.svg.width); break;
        case 'H': ok = ParseInt(value, 100, 20000, options.svg.height); break;
        case 'E': ok = ParseEvalue(value, options.filter.max_evalue); break;
        case 'l': ok = ParseLength(value, options.filter.min_length); break;
        case 't': options.svg.title = value; break;
        case 'm':
          if (std::strcmp(value, "auto") == 0) options.mode = PlotMode::kAuto;
          else if (std::strcmp(value, "self") == 0) options.mode = PlotMode::kSelf;
          else if (std::strcmp(value, "pair") == 0) options.mode = PlotMode::kPair;
          else ok = false;
          break;
      }
      if (!ok) {
        static const char *const kExpected[] = {"W", "a whole number from 100 to 20000",
                                                "H", "a whole number from 100 to 20000",
                                                "E", "an E-value (a number, 0 or more)",
                                                "l", "a length (a whole number, 0 or more)",
                                                "m", "auto, self or pair"};
        std::string expected;
        // The table holds pairs of option letter and description, hence the step of two. The
        // letters o, q, s and t are not in it because they take any text and so cannot fail.
        for (size_t k = 0; k < sizeof kExpected / sizeof *kExpected; k += 2)
          if (word[1] == kExpected[k][0]) expected = kExpected[k + 1];
        error = "\"" + word + "\" is followed by \"" + value + "\", expected " + expected;
        return false;
      }
      continue;
    }
    if (have_input) {
      error = "\"" + word + "\" is a second alignment file; give one, or none for standard input";
      return false;
    }
    options.input = word;
    have_input = true;
  }
  return true;
}
