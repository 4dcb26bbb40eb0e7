#include "driver/cmdline.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "driver/fatal.h"
#include "driver/global_var.h"
#include "input/reader.h"
#include "output/formats.h"
#include "seeds/kword.h"
#include "stats/proba.h"

namespace {

const char *const kVersion = "1.09";
const char *const kProgram = "qarn";  // name shown by the usage screen
constexpr int kMaxPatterns = QARN_MAX_SEEDS - 1;  // the 32nd pattern is refused
constexpr long long kCostLimit = 1000;

const char *program_name = kProgram;  // argv[0], for the -C warnings
std::string command_line;              // kProgram and the arguments, for the report headers

void NoteCommandLine(int argc, char **argv) {
  command_line = kProgram;
  for (int k = 1; k < argc; k++) {
    command_line += ' ';
    for (const char *c = argv[k]; *c; c++) command_line += (unsigned char)*c < 32 || *c == 127 ? ' ' : *c;
  }
}

enum class Kind { Int, Display, Real, IntPair, RealPair, Costs, Pattern, Output, Help, Version, Switch, Preset };

struct Option {
  const char *short_word;
  const char *long_word;  // null when the option has no long form
  Kind kind;
  int *int_target;        // Int, the first value of IntPair, the flag a Switch sets
  int *int_target2;       // second value of IntPair
  double *real_target;    // Real, and the first value of RealPair
  double *real_target2;   // second value of RealPair
  double low, high;       // inclusive bounds of every value (Switch: low is the value it sets)
  // Tighter upper bound where larger values would overflow the arithmetic
  // that uses them (0: none); refused with a message naming the range.
  long long usable_high = 0;
  // An option of the extension block: a value outside low .. high is
  // refused with a message naming the range.
  bool names_range = false;
};

// Group sizes up to this keep twice the group size inside an int, as the
// alignment stage compares a chain's seed weight with it.
constexpr long long kMaxGroupSize = INT_MAX / 2;

const Option kOptions[] = {
    {"-a", "--alpha", Kind::Int, &gp_alpha_percent, nullptr, nullptr, nullptr, 1, 99},
    {"-i", "--indels", Kind::Int, &gp_indels_percent, nullptr, nullptr, nullptr, 0, 100},
    {"-m", "--mutations", Kind::Int, &gp_mutations_percent, nullptr, nullptr, nullptr, 0, 99},
    {"-s", "--minimumscoreseeds", Kind::Int, &gp_minimum_score_seeds, nullptr, nullptr, nullptr, 0, INT_MAX,
     kMaxGroupSize},
    {"-M", "--Matrix", Kind::Int, &gp_matrix_preset, nullptr, nullptr, nullptr, 0, 3},
    {"-T", "--Tandems", Kind::Int, &gp_distdiag, nullptr, nullptr, nullptr, 0, INT_MAX},
    {"-X", "--Xdrop", Kind::Int, &gp_xdrop, nullptr, nullptr, nullptr, 0, 100},
    {"-O", "--nbO", Kind::Int, &gp_nbmaxlines, nullptr, nullptr, nullptr, 0, INT_MAX},  // 0: no cap
    {"-S", nullptr, Kind::Int, &gp_selection_fasta, nullptr, nullptr, nullptr, 0, INT_MAX},
    {"-G", "--Gaps", Kind::IntPair, &gp_cost_gap_opened, &gp_cost_gap_continued, nullptr, nullptr, -10,
     INT_MAX},
    {"-C", "--Costs", Kind::Costs, nullptr, nullptr, nullptr, nullptr, -1000, 1000},
    {"-W", "--Windows", Kind::IntPair, &gp_win_min, &gp_win_max, nullptr, nullptr, 0, INT_MAX},
    {"-w", "--window", Kind::Int, &gp_win_mul, nullptr, nullptr, nullptr, 0, INT_MAX},
    {"-E", "--Expectation", Kind::Real, nullptr, nullptr, &gp_expectation_value, nullptr, 1e-300, 1e10},
    {"-L", "--Lambda", Kind::RealPair, nullptr, nullptr, &gp_lambda_blast, &gp_k_blast, 1e-9, 1e9},
    {"-r", "--reverse", Kind::Int, &gp_reverse, nullptr, nullptr, nullptr, 0, 2},
    {"-d", "--display", Kind::Display, &gp_display, nullptr, nullptr, nullptr, 0, 3},
    {"-p", "--pattern", Kind::Pattern, nullptr, nullptr, nullptr, nullptr, 0, 0},
    {"-e", "--entropy", Kind::Real, nullptr, nullptr, &gp_entropy_min, nullptr, 0, 6},
    {"-o", "--output", Kind::Output, nullptr, nullptr, nullptr, nullptr, 0, 0},
    {"-h", "--help", Kind::Help, nullptr, nullptr, nullptr, nullptr, 0, 0},
    {"-v", "--version", Kind::Version, nullptr, nullptr, nullptr, nullptr, 0, 0},
    {"-Helem", nullptr, Kind::Int, &gp_hash_element, nullptr, nullptr, nullptr, 0, INT_MAX},
    {"-Hsize", nullptr, Kind::Int, &gp_hash_size, nullptr, nullptr, nullptr, 0, INT_MAX},
    {"-t", "--threads", Kind::Int, &gp_threads, nullptr, nullptr, nullptr, 1, QARN_MAX_THREADS, 0, true},
    {"-q", "--quiet", Kind::Switch, &gp_quiet, nullptr, nullptr, nullptr, 1, 1},
    {"--preset", nullptr, Kind::Preset, nullptr, nullptr, nullptr, nullptr, 0, 0},
    {"--eqx", nullptr, Kind::Switch, &gp_cigar_eqx, nullptr, nullptr, nullptr, 1, 1},
    {"--cs", "--cs=short", Kind::Switch, &gp_cs_tag, nullptr, nullptr, nullptr, 1, 1},
    {"--cs=long", nullptr, Kind::Switch, &gp_cs_tag, nullptr, nullptr, nullptr, 2, 2},
    {"--join", nullptr, Kind::Switch, &gp_join, nullptr, nullptr, nullptr, 1, 1},
    {"--one-to-one", nullptr, Kind::Switch, &gp_one_to_one, nullptr, nullptr, nullptr, 1, 1},
    {"--one-to-one-all", nullptr, Kind::Switch, &gp_one_to_one, nullptr, nullptr, nullptr, 2, 2},
};

const Option *FindOption(const char *word) {
  for (const Option &option : kOptions)
    if (strcmp(word, option.short_word) == 0 || (option.long_word && strcmp(word, option.long_word) == 0))
      return &option;
  return nullptr;
}

bool InRange(double value, const Option &option) { return value >= option.low && value <= option.high; }

// Decimal 32-bit integer, sign allowed, stopping at the first non-digit.
// False when there is no digit at all or the value leaves 32 bits.
bool ConvertInt(const char *text, long *value) {
  char *end;
  errno = 0;
  *value = strtol(text, &end, 10);
  return end != text && errno != ERANGE && *value >= INT_MIN && *value <= INT_MAX;
}

// One "%i" field: decimal, 0-octal or 0x-hexadecimal, sign allowed.
// Returns the characters consumed (0 when none); *overflow when it leaves 32 bits.
size_t ConvertPairField(const char *text, long *value, bool *overflow) {
  char *end;
  errno = 0;
  *value = strtol(text, &end, 0);
  if (end == text) return 0;
  if (errno == ERANGE || *value < INT_MIN || *value > INT_MAX) *overflow = true;
  return size_t(end - text);
}

// One "%lf" field; returns the characters consumed (0 when none).
size_t ConvertRealField(const char *text, double *value) {
  char *end;
  *value = strtod(text, &end);
  return size_t(end - text);
}

void StoreInt(const Option &option, const char *word, const char *value) {
  long v;
  if (!ConvertInt(value, &v)) CommandLineError({"\"", word, "\" is not followed by an integer"});
  if (!InRange(double(v), option) && option.names_range) {
    char range[64];
    snprintf(range, sizeof range, "%.0f to %.0f", option.low, option.high);
    CommandLineError({"\"", word, "\" is followed by an integer outside the valid range (", range, ")"});
  }
  if (!InRange(double(v), option))
    CommandLineError({"\"", word, "\" is followed by an integer outside the valid range"});
  if (option.usable_high && v > option.usable_high) {
    char range[64];
    snprintf(range, sizeof range, "%.0f to %lld", option.low, option.usable_high);
    CommandLineError({"\"", word, "\" is followed by an integer outside the usable range (", range, ")"});
  }
  *option.int_target = int(v);
}

// -d: a numbered format, or an interchange format by name.
void StoreDisplay(const Option &option, const char *word, const char *value) {
  const int named = InterchangeFormatByName(value);
  if (named < 0) return StoreInt(option, word, value);
  *option.int_target = named;
}

void StoreReal(const Option &option, const char *word, const char *value) {
  char *end;
  errno = 0;
  double v = strtod(value, &end);
  if (end == value || errno == ERANGE) CommandLineError({"\"", word, "\" is not followed by a double"});
  if (!InRange(v, option)) CommandLineError({"\"", word, "\" is followed by a double outside the valid range"});
  *option.real_target = v;
}

void StoreIntPair(const Option &option, const char *word, const char *value) {
  long first = 0, second = 0;
  bool overflow = false;
  size_t used = ConvertPairField(value, &first, &overflow);
  if (used == 0 || value[used] != ',' || ConvertPairField(value + used + 1, &second, &overflow) == 0)
    CommandLineError({"\"", word, "\" is not followed by an <int>,<int>"});
  if (overflow || !InRange(double(first), option) || !InRange(double(second), option))
    CommandLineError({"\"", word, "\" is followed by integers out of the range"});
  *option.int_target = int(first);
  *option.int_target2 = int(second);
}

void StoreRealPair(const Option &option, const char *word, const char *value) {
  double first = 0.0, second = 0.0;
  size_t used = ConvertRealField(value, &first);
  if (used == 0 || value[used] != ',' || ConvertRealField(value + used + 1, &second) == 0)
    CommandLineError({"\"", word, "\" is not followed by an <dbl>,<dbl>"});
  if (!InRange(first, option) || !InRange(second, option))
    CommandLineError({"\"", word, "\" is followed by integers out of the range"});
  *option.real_target = first;
  *option.real_target2 = second;
}

// Digits up to the first non-digit, no error detection; held wide and
// bounded so that a huge value is refused by the range check, not wrapped.
long long CostValue(const char *text) {
  long long v = strtoll(text, nullptr, 10);
  const long long bound = 1LL << 40;
  return v > bound ? bound : v < -bound ? -bound : v;
}

// -C: match, mismatch, transition, then the rest as other. Scores not
// given keep their current values.
void StoreCosts(const char *word, const char *value) {
  int *targets[4] = {&gp_cost_match, &gp_cost_mismatch, &gp_cost_transition, &gp_cost_other};
  long long score[4];
  bool given[4] = {false, false, false, false};
  for (int k = 0; k < 4; k++) score[k] = *targets[k];
  const char *segment = value;
  for (int k = 0; k < 4; k++) {
    score[k] = CostValue(segment);
    given[k] = true;
    const char *comma = strchr(segment, ',');
    if (!comma) break;
    segment = comma + 1;
  }
  long long &match = score[0];
  if (score[1] > 0 || score[2] > 0 || score[3] > 0)
    WriteNote("warning %s converts transition/gp_cost_mismatch/gp_cost_other to negative value\n", program_name);
  if (match < 0) {
    WriteNote("warning %s converts gp_cost_match to potive value", program_name);
    match = -match;
  }
  for (int k = 1; k < 4; k++)
    if (score[k] > 0) score[k] = -score[k];
  // A score given here must be a real score: an explicit value equal to the
  // unset sentinel would otherwise be silently replaced by the preset.
  for (int k = 0; k < 4; k++)
    if (given[k] && (score[k] < -kCostLimit || score[k] > kCostLimit))
      CommandLineError({"\"", word, "\" is followed by integers out of the range"});
  for (int k = 0; k < 4; k++) *targets[k] = int(score[k]);
}

// -p: comma-separated patterns. Each comma search starts at the segment's
// second character, so ",," puts a comma at the head of the next pattern;
// a trailing comma adds no empty pattern.
void StorePatterns(const char *word, const char *value) {
  if (!strpbrk(value, "#@"))
    CommandLineError({" pattern \"", value, "\"  doesn't have any \"#\" or \"@\" character"});
  gp_nb_seeds = 0;
  const char *segment = value;
  while (*segment) {
    const char *comma = strchr(segment + 1, ',');
    size_t length = comma ? size_t(comma - segment) : strlen(segment);
    if (gp_nb_seeds == kMaxPatterns) CommandLineError({" pattern \"", word, "\" has too many seed"});
    free(gp_motifs[gp_nb_seeds]);
    gp_motifs[gp_nb_seeds++] = CopySeedPattern(segment, length);
    if (!comma) break;
    segment = comma + 1;
  }
  ComputeLength();
  for (int p = 0; p < gp_nb_seeds; p++)
    if (gp_seeds_bitweight[p] > QARN_MAX_KEY_WEIGHT)
      CommandLineError({"\"", word, "\" pattern weight must be under 31 bits"});
}

// Named settings of the sensitivity and speed measurements. A preset stands
// for its options at its place on the command line: an option after it
// overrides the preset's value, one before it is overridden by the value
// the preset sets (options the preset leaves alone keep theirs).
struct Preset {
  const char *name;
  const char *words[4];  // option, value pairs; null after the last
};
const Preset kPresets[] = {
    {"fast", {"-p", "#@_##_##_#__@_###"}},
    {"more-sensitive", {"-m", "30", "-X", "40"}},
    {"sensitive", {"-m", "35", "-X", "40"}},
};

void StoreValue(const Option &option, const char *word, const char *value);

void StorePreset(const char *word, const char *value) {
  for (const Preset &preset : kPresets) {
    if (strcmp(value, preset.name) != 0) continue;
    for (int k = 0; k < 4 && preset.words[k]; k += 2)
      StoreValue(*FindOption(preset.words[k]), preset.words[k], preset.words[k + 1]);
    return;
  }
  CommandLineError({"\"", word, "\" is followed by an unknown preset \"", value,
                    "\" (fast, more-sensitive or sensitive)"});
}

// A file's identity, whatever name, link or path reaches it.
struct FileId {
  bool known;
  dev_t device;
  ino_t inode;
};

FileId IdentityOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return {false, 0, 0};
  return {true, st.st_dev, st.st_ino};
}

bool SameFile(const FileId &a, const FileId &b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

FileId input_ids[2];  // of the file arguments, in gp_files order

// Report files named by -o, in order. Each is created at once if missing
// but truncated only once the whole command line has been read and none of
// them is an input file, so that a mistyped command cannot wipe an input.
struct ReportFile {
  const char *word;  // the option word as typed
  const char *name;
  FileId id;
};
std::vector<ReportFile> report_files;

void NoteReport(const char *word, const char *name) {
  FILE *probe = fopen(name, "a");  // creates a missing file, leaves an existing one as it is
  if (!probe) CommandLineError({"Can't create file \"", name, "\""});
  report_files.push_back({word, name, IdentityOf(fileno(probe))});
  fclose(probe);
}

void RefuseReportOnInput() {
  for (const ReportFile &report : report_files)
    for (int k = 0; k < gp_nbfiles; k++)
      if (SameFile(report.id, input_ids[k]))
        CommandLineError(
            {"\"", report.word, "\" file \"", report.name, "\" is the input file \"", gp_files[k], "\""});
}

// Truncates every report file; the last one named receives the report.
void OpenReports() {
  for (size_t k = 0; k < report_files.size(); k++) {
    FILE *stream = fopen(report_files[k].name, "w");
    if (!stream) CommandLineError({"Can't create file \"", report_files[k].name, "\""});
    if (k + 1 < report_files.size()) {
      fclose(stream);
      continue;
    }
    if (gv_outstream && gv_outstream != stdout) fclose(gv_outstream);
    gv_outstream = stream;
  }
}

// A file argument: at most two, "-" for standard input. Each is opened
// here, once, and read later from that descriptor, so that a pipe or FIFO
// gives its bytes to the reader. A name too long for its slot is refused
// rather than truncated.
void AddFile(const char *name) {
  if (gp_nbfiles >= 2) CommandLineError({"Too many files : \"", name, "\" is the third one ..."});
  if (strlen(name) >= sizeof gp_files[0]) CommandLineError({"Can't open file \"", name, "\""});
  if (gp_nbfiles == 1 && IsStandardInput(name) && IsStandardInput(gp_files[0]))
    CommandLineError({"\"-\" is given twice : standard input can be read only once"});
  strcpy(gp_files[gp_nbfiles], name);
  int fd = OpenInput(name);
  if (fd < 0) CommandLineError({"Can't open file \"", name, "\""});
  gp_file_fds[gp_nbfiles] = fd;
  input_ids[gp_nbfiles] = IdentityOf(fd);
  gp_nbfiles++;
}

const char *MissingValueText(Kind kind) {
  if (kind == Kind::Pattern) return "\" found without motif";
  if (kind == Kind::Output) return "\" found without filename";
  return "\" found without argument";
}

void StoreValue(const Option &option, const char *word, const char *value) {
  switch (option.kind) {
    case Kind::Int: StoreInt(option, word, value); break;
    case Kind::Display: StoreDisplay(option, word, value); break;
    case Kind::Real: StoreReal(option, word, value); break;
    case Kind::IntPair: StoreIntPair(option, word, value); break;
    case Kind::RealPair: StoreRealPair(option, word, value); break;
    case Kind::Costs: StoreCosts(word, value); break;
    case Kind::Pattern: StorePatterns(word, value); break;
    case Kind::Output: NoteReport(word, value); break;
    case Kind::Preset: StorePreset(word, value); break;
    case Kind::Help:
    case Kind::Version:
    case Kind::Switch: break;
  }
}

void Separator() { fprintf(stderr, "%79s\n", ""); }

// What this qarn accepts beyond the command line above, one line each.
const char *const kExtensionLines[] = {
    "      -        standard input as a FASTA file (for one of the two files)\n",
    "      gzip     gzip-compressed FASTA files are read directly (bgzip too)\n",
    "      FASTQ    a file whose first record starts with @ is read as FASTQ\n",
    "      -d paf   PAF report: one line per alignment, its CIGAR in the cg:Z: tag\n",
    "      --eqx    -d paf and sam: CIGARs with = and X in place of M\n",
    "      --cs     -d paf and sam: cs:Z: tag of the differences; --cs=long names every base\n",
    "      -d maf   MAF report with LAST's header, read by maf-convert and last-split\n",
    "      -d blast BLAST+ tabular report (the 12 columns of -outfmt 6)\n",
    "      -d sam   SAM report: the query as read, the subject as reference (samtools)\n",
    "      -S 0     search every query record, one after another\n",
    "      -t <int> threads, 1 to 64 (default 2: one per strand), or --threads <int>\n",
    "      -q       quiet: standard error only for errors and warnings, or --quiet\n",
    "      -O 0     no cap: report every alignment\n",
    "      --join   join the overlapping colinear pieces of an alignment into one\n",
    "      --one-to-one  each base in at most one alignment, best first (others cut)\n",
    "      --one-to-one-all  --one-to-one, then the other alignments as secondary\n",
};

// One line per preset, with the options it stands for.
void UsagePresets() {
  for (const Preset &preset : kPresets) {
    fprintf(stderr, "      --preset %-15s =", preset.name);
    for (int k = 0; k < 4 && preset.words[k]; k++) fprintf(stderr, " %s", preset.words[k]);
    fprintf(stderr, "%s\n", &preset == kPresets ? "   (a later option wins)" : "");
  }
}

void UsageExtensions() {
  fprintf(stderr, " Extensions:\n");
  for (const char *line : kExtensionLines) fprintf(stderr, "%s", line);
  UsagePresets();
}

}  // namespace

const char *ProgramVersion() { return kVersion; }

void CommandLineError(const char *const *items, int nb_items) {
  if (CapturingMessages()) {
    // A library search: the message alone, without colours or the usage screen.
    std::string message;
    for (int k = 0; k < nb_items; k++) message += items[k];
    Fatal(255, "%s", message.c_str());
  }
  fprintf(stderr, "\33[%im", 31);
  fprintf(stderr, "** ERROR:\n  ");
  fprintf(stderr, "\33[0m\n");
  for (int k = 0; k < nb_items; k++) fprintf(stderr, "%s", items[k]);
  fprintf(stderr, "\n");
  Usage();
}

void CommandLineError(std::initializer_list<const char *> items) {
  CommandLineError(items.begin(), int(items.size()));
}

void Usage() {
  fprintf(stderr, "\33[%im", 32);
  fprintf(stderr, "*  USAGE:\n");
  fprintf(stderr, "\33[0m\n");
  fprintf(stderr, "  %s [options] { fasta.fas | fasta.fas multifasta.fas }\n", kProgram);
  fprintf(stderr, "      -h       display this Help screen\n");
  fprintf(stderr,
          "      -d <int>    0 : Display alignment positions (default)\n"
          "                  1 : Display alignment positions + alignments + statistics\n"
          "                  2 : Display blast-like tabular output\n"
          "                  3 : Display light tabular output (better for post-processing)\n");
  fprintf(stderr,
          "      -r <int>    0 : process forward (query) strain\n"
          "                  1 : process Reverse complement strain\n"
          "                  2 : process both forward and Reverse complement strains\n");
  fprintf(stderr, "      -o <str> Output file\n");
  fprintf(stderr, "      -v       display the current Version\n");
  Separator();
  fprintf(stderr,
          "      -M <int> select a scoring Matrix (3 by default):\n"
          "               [Match,Transition,Transversion],(Gopen,Gext)\n"
          "               0 : [1,-2,-3],( -8,-2)   1 : [3,-1,-2],(-12,-4)\n"
          "               2 : [5,-3,-4],(-16,-4)   3 : [3,-1,-4],(-16,-4)\n");
  fprintf(stderr,
          "      -C <int>[,<int>[,<int>[,<int>]]] \n"
          "               reset match/mismatch/transistion/other Costs (penalties)\n");
  fprintf(stderr, "      -G <int>,<int> reset Gap opening/extension penalties\n");
  fprintf(stderr, "      -L <dbl>,<dbl> reset Lambda and K parameters of Gumbel law\n");
  fprintf(stderr, "      -X <int> Xdrop threshold score (default %i)\n", gp_xdrop);
  fprintf(stderr, "      -E <int> E-value threshold (default %1.2g)\n", gp_expectation_value);
  Separator();
  fprintf(stderr, "      -O <int> limit number of Output alignments (default %i)\n", gp_nbmaxlines);
  fprintf(stderr, "      -S <int> Select query sequence from multi-fasta query file (default %i)\n",
          gp_selection_fasta);
  fprintf(stderr,
          "      -T <int> forbid aligning too close regions (e.g. Tandem repeats)\n"
          "               valid for single sequence comparison only (default %i bp)\n",
          gp_distdiag);
  Separator();
  fprintf(stderr, "      -s <int> group Size              (default %i bp)\n", gp_minimum_score_seeds);
  fprintf(stderr,
          "      -p <str> seed Pattern            (default #@#__##__#_##@#)\n"
          "                 * use '#' for match \n"
          "                 * use '@' for match or transition \n"
          "                 * use ',' for separat pattern (pattern max:%d)\n"
          "                 - example 1: \n"
          "                    %s file.fas -p  \"#@#__##__#_##@#\" \n"
          "                 - example 2: \n"
          "                    %s file.fas -p \"##_#_#@#_##@_##,##@#__@__##_#__###\" \n",
          QARN_MAX_SEEDS, kProgram, kProgram);
  Separator();
  fprintf(stderr,
          "      -e <dbl> minimal allowed Entropy of trinucleotide distribution  \n"
          "               (ranging between 0 and 6, default %1.2f)               \n",
          gp_entropy_min);
  fprintf(stderr, "      -a <int> statistical tolerance Alpha (%%) (default %i%%)\n", gp_alpha_percent);
  fprintf(stderr, "      -i <int> Indel rate (%%)                  (default %i%%)\n", gp_indels_percent);
  fprintf(stderr, "      -m <int> Mutation rate (%%)               (default %i%%)\n", gp_mutations_percent);
  Separator();
  fprintf(stderr,
          "      -W <int>,<int> Window <min,max> range for post-processing and grouping\n"
          "                     alignments (default <%i,%i>) \n",
          gp_win_min, gp_win_max);
  fprintf(stderr,
          "      -w <int> Window size coefficient for post-processing and grouping        \n"
          "               alignments (default %i). NOTE : -w 0 disables post-processing\n\n",
          gp_win_mul);
  fprintf(stderr, " Option low memory:\n");
  fprintf(stderr,
          "      -Hsize <int> Size hash table (default %i) \n"
          "                  more the number is big more the QARN is fast\n",
          gp_hash_size);
  fprintf(stderr,
          "      -Helem <int> Nombre element hash table (default %i) \n"
          "                   more the number is big more the QARN is find alignement\n"
          "                   and qarn is slow\n",
          gp_hash_element);
  fprintf(stderr, "\33[0m\n");
  UsageExtensions();
  fprintf(stdout, "\33[0m\n");
  Fatal(255, "");
}

const char *ProgramName() { return kProgram; }
const char *CommandLineText() { return command_line.c_str(); }

void ParseCommandLine(int argc, char **argv) {
  if (argc > 0 && argv[0]) program_name = argv[0];
  NoteCommandLine(argc, argv);
  report_files.clear();
  for (int k = 1; k < argc; k++) {
    const char *word = argv[k];
    if (word[0] != '-' || IsStandardInput(word)) {
      AddFile(word);
      continue;
    }
    const Option *option = FindOption(word);
    if (!option) CommandLineError({"\"", word, "\" is not a valid argument"});
    if (option->kind == Kind::Help) Usage();
    if (option->kind == Kind::Version) Fatal(255, "version %s\n", kVersion);
    if (option->kind == Kind::Switch) {
      *option->int_target = int(option->low);
      continue;
    }
    if (k + 1 >= argc) CommandLineError({"\"", word, MissingValueText(option->kind)});
    StoreValue(*option, word, argv[++k]);
  }
  RefuseReportOnInput();
  OpenReports();
}

void CheckFilesGiven() {
  if (gp_nbfiles == 0) CommandLineError({"No file found", " ... ", "give at least one file ..."});
}

void CheckSeedWeight() {
  // Twice the group size is computed wide: -s accepts up to 2^31 - 1.
  if (gp_seeds_bitweight[0] >= 2LL * gp_minimum_score_seeds)
    CommandLineError({"weight needs to be under s", "", "."});
}

void CheckSelectedRecord(int nb_query_records) {
  if (gp_selection_fasta > nb_query_records)
    CommandLineError({"selected fastachunk does not exist in \"", gp_files[0],
                      "\" file , please check your -S parameter"});
}

void Refuse_ChainingBound() {
  char mutations[16], bound[16];
  snprintf(mutations, sizeof mutations, "%d", gp_mutations_percent);
  snprintf(bound, sizeof bound, "%d", QARN_RHO_MAX);
  CommandLineError({"the mutation rate \"-m ", mutations,
                    "\" is too high for the first seed pattern: the chaining distance rho would exceed ", bound,
                    " positions (lower -m or -a, or use a lighter first pattern)"});
}
