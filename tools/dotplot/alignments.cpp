/*
 * Turns a stream of qarn, BLAST tabular or PAF text into alignments with 0-based, half-open
 * intervals and record indices. ReadAlignments takes one line at a time, settles the format on the
 * first data line, parses, filters, resolves names, then fits the record lengths. A header line
 * must come before the alignments it describes, because it changes how their coordinates are read.
 * The helpers return an empty string for success or else the problem, and ReadAlignments adds the
 * input name and line number. Names in a parsed line point into the line buffer and last until the
 * next line is read.
 */
#include "alignments.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// qarn's -d 2 header; BLAST's own header words differ ("query id", "gap opens").
const char kQarnHeader[] = "# Fields: Query id, Subject id, % identity, alignment length";
// This is also a prefix of the qarn header, so a qarn header line sets both header flags.
const char kBlastHeader[] = "# Fields:";
const size_t kMaxColumns = 12;

struct Columns {
  const char *start[kMaxColumns];
  size_t length[kMaxColumns];
  size_t count;  // columns found, counting those beyond kMaxColumns
};

// The columns point into the line and are not NUL-terminated, so each use needs its length. Empty
// columns are kept: "a", tab, tab, "b" gives lengths 1, 0, 1.
Columns SplitTabs(const char *line, size_t length) {
  Columns columns{};
  size_t begin = 0;
  // Running to i == length closes the last column, which has no tab after it. An empty line
  // therefore gives one empty column.
  for (size_t i = 0; i <= length; ++i) {
    if (i < length && line[i] != '\t') continue;
    if (columns.count < kMaxColumns) {
      columns.start[columns.count] = line + begin;
      columns.length[columns.count] = i - begin;
    }
    ++columns.count;
    begin = i + 1;
  }
  return columns;
}

// A column of digits, or why it is not a number the picture can use.
enum class Number { kRead, kNotDigits, kAboveAxis };

// The value is complete only with kRead. After kNotDigits it may be unset or partial, and after
// kAboveAxis it holds just the leading digits.
Number ReadUnsigned(const char *text, size_t length, uint64_t &value) {
  if (length == 0) return Number::kNotDigits;
  value = 0;
  bool above = false;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return Number::kNotDigits;
    // Accumulation stops once the limit is passed, so a very long digit string cannot wrap. The
    // scan goes on, so that a letter further along still gives kNotDigits.
    if (!above) value = value * 10 + uint64_t(text[i] - '0');
    above = above || value > kMaxAxisBases;
  }
  return above ? Number::kAboveAxis : Number::kRead;
}

// Numbers above the axis limit count as digits here, so format detection accepts the line and the
// parser can then name the oversized column.
bool IsDigits(const char *text, size_t length) {
  uint64_t value;
  return ReadUnsigned(text, length, value) != Number::kNotDigits;
}

// The copy is needed because strtod wants a terminated string and a column ends at a tab. Columns
// of 64 or more characters are refused, and so is trailing text such as "12x". strtod also accepts
// "nan" and "inf", so callers must check the range themselves.
bool ParseReal(const char *text, size_t length, double &value) {
  char buffer[64];
  if (length == 0 || length >= sizeof buffer) return false;
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  char *end = nullptr;
  value = std::strtod(buffer, &end);
  return end == buffer + length;
}

const char *const kTabularColumnNames[kMaxColumns] = {
    "query id", "subject id", "% identity", "alignment length", "mismatches", "gap column",
    "q. start", "q. end",   "s. start",   "s. end",           "e-value",    "bit score"};
const char *const kPafColumnNames[kMaxColumns] = {
    "query name", "query length", "query start", "query end", "strand", "target name",
    "target length", "target start", "target end", "matches", "block length", "mapping quality"};

// The column index counts from 0 and the message from 1: index 2 of a tabular line reads "column 3
// (% identity)".
std::string ColumnProblem(size_t column, const char *const names[], const char *what) {
  return "column " + std::to_string(column + 1) + " (" + names[column] + ") is not " + what;
}

// Reads a whole-number column: what is wrong with it, or an empty string.
std::string WholeNumber(const Columns &c, size_t column, const char *const names[], uint64_t &value) {
  Number read = ReadUnsigned(c.start[column], c.length[column], value);
  if (read == Number::kRead) return "";
  if (read == Number::kNotDigits) return ColumnProblem(column, names, "a whole number");
  return "column " + std::to_string(column + 1) + " (" + names[column] + ") is more than " +
         std::to_string(kMaxAxisBases) + ", the most an axis holds";
}

bool StartsWith(const char *line, size_t length, const char *prefix) {
  size_t n = std::strlen(prefix);
  return length >= n && std::memcmp(line, prefix, n) == 0;
}

// Record index of a name, looked up once per run of equal names.
struct NameCache {
  std::string name;
  // Negative when nothing is cached or the last lookup failed, so a failed name is looked up
  // again.
  int64_t index = -1;
};

// Each cache must stay with one table, since the index has no meaning in another. The name is
// copied because the line buffer is reused, and it stays in the cache after a failure so that
// callers can quote it.
int64_t LookUp(RecordTable &table, NameCache &cache, const char *name, size_t length) {
  if (cache.index >= 0 && cache.name.size() == length && std::memcmp(cache.name.data(), name, length) == 0)
    return cache.index;
  cache.name.assign(name, length);
  cache.index = FindOrAddRecord(table, cache.name);
  return cache.index;
}

std::string Printable(const std::string &name) {
  std::string out;
  for (char c : name) out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
  return out;
}

std::string BeyondRecord(const RecordTable &table, uint32_t record, uint64_t reached) {
  return "position " + std::to_string(reached) + " lies beyond the end of record \"" +
         Printable(table.names[record]) + "\" (" + std::to_string(table.lengths[record]) +
         " bases in its FASTA file)";
}

// Grows an unfixed record's length to what the line shows, within what an
// axis holds; checks a fixed one.
bool FitRecord(RecordTable &table, const char *axis, uint32_t record, uint64_t stated, uint64_t reached,
               std::string &error) {
  // A fixed length is checked against the alignment's end alone; a different length stated by the
  // line is not reported.
  if (table.fixed) {
    if (reached <= table.lengths[record]) return true;
    error = BeyondRecord(table, record, reached);
    return false;
  }
  // Tabular lines state no length and pass 0, so the record is as long as the furthest end seen.
  // If 500 was known and a line reaches 800, the record becomes 800 and the total grows by 300.
  uint64_t length = stated > reached ? stated : reached;
  if (length <= table.lengths[record]) return true;
  // Both terms are at most kMaxAxisBases: the sum cannot wrap.
  table.total += length - table.lengths[record];
  table.lengths[record] = length;
  if (table.total <= kMaxAxisBases) return true;
  error = std::string("the ") + axis + " records add up to more than " + std::to_string(kMaxAxisBases) +
          " bases, more than an axis holds";
  return false;
}

// With one FASTA file, the other side of an alignment as that file's record:
// what is wrong with it, or an empty string.
std::string OtherSideProblem(RecordTable &fasta, NameCache &cache, const char *name, size_t length,
                             uint64_t reached, const char *side, const char *fasta_side) {
  int64_t record = LookUp(fasta, cache, name, length);
  if (record < 0)
    return std::string(side) + " record \"" + Printable(cache.name) + "\" is not in the " + fasta_side +
           " FASTA file";
  if (reached > fasta.lengths[record]) return BeyondRecord(fasta, uint32_t(record), reached);
  return "";
}

// qarn's -d 2 report names a record by its header up to the first blank,
// so a tab in a header adds columns: what to say after the line's problem.
std::string TabInNameHint(const char *line, size_t length, bool qarn_report) {
  // Up to 12 columns, no tab can have been added to a complete line, so the hint would mislead.
  if (!qarn_report || SplitTabs(line, length).count <= kMaxColumns) return "";
  return " (a record name with a tab in it? qarn -d paf and -d blast end names at the first tab)";
}

}  // namespace

InputFormat DetectFormat(const char *line, size_t length) {
  Columns c = SplitTabs(line, length);
  double real;
  // PAF has to be tried first: a PAF line of exactly 12 columns also passes the tabular test
  // below, as its columns 3, 7 and 9 are numbers. The lone + or - in column 5 tells them apart.
  if (c.count >= 12 && c.length[4] == 1 && (c.start[4][0] == '+' || c.start[4][0] == '-') &&
      IsDigits(c.start[1], c.length[1]) && IsDigits(c.start[2], c.length[2]))
    return InputFormat::kPaf;
  if (c.count == 12 && ParseReal(c.start[2], c.length[2], real) && IsDigits(c.start[6], c.length[6]) &&
      IsDigits(c.start[8], c.length[8]))
    return InputFormat::kTabular;
  return InputFormat::kAuto;
}

std::string ParseTabularLine(const char *line, size_t length, bool qarn_report, AlignmentLine &out) {
  Columns c = SplitTabs(line, length);
  if (c.count != 12)
    return "12 tab-separated columns expected, found " + std::to_string(c.count);
  if (c.length[0] == 0 || c.length[1] == 0) return "a record name is empty";
  uint64_t value[kMaxColumns] = {};
  for (size_t i : {3, 4, 5, 6, 7, 8, 9}) {
    std::string problem = WholeNumber(c, i, kTabularColumnNames, value[i]);
    if (!problem.empty()) return problem;
  }
  double real;
  if (!ParseReal(c.start[2], c.length[2], real))
    return ColumnProblem(2, kTabularColumnNames, "a number");
  // Written as !(x >= 0) so that NaN is refused along with negative values.
  if (!ParseReal(c.start[10], c.length[10], out.evalue) || !(out.evalue >= 0))
    return ColumnProblem(10, kTabularColumnNames, "an E-value");
  if (!ParseReal(c.start[11], c.length[11], real))
    return ColumnProblem(11, kTabularColumnNames, "a number");

  uint64_t q1 = value[6], q2 = value[7], s1 = value[8], s2 = value[9];
  Alignment &a = out.alignment;
  // The strand is reverse when exactly one side runs downwards; if both do, the alignment is
  // forward.
  a.reverse = (q1 > q2) != (s1 > s2);
  // For example, 9 18 51 40 becomes query [9, 19) and subject [40, 50), ten bases each. A 0 is
  // valid in this form, at q. start or s. end, so the test for positions of 1 or more belongs to
  // the other branch.
  if (qarn_report && a.reverse && q1 <= q2) {
    // qarn writes a reverse-strand alignment one below its forward-strand
    // query positions and one beyond both subject ends: q1 - 1 .. q2 - 1 and
    // s_end + 1 .. s_start - 1 (1-based).
    a.q_from = q1;
    a.q_to = q2 + 1;
    a.s_from = s2;
    // s1 is above s2 here. When it is just one above, s1 - 1 would leave an empty interval, so one
    // base is kept.
    a.s_to = s1 > s2 + 1 ? s1 - 1 : s2 + 1;
  } else {
    // A 0 must be refused before the subtraction below, which would wrap to a huge unsigned value.
    if (q1 == 0 || q2 == 0) return ColumnProblem(q1 == 0 ? 6 : 7, kTabularColumnNames, "a position (1 or more)");
    if (s1 == 0 || s2 == 0) return ColumnProblem(s1 == 0 ? 8 : 9, kTabularColumnNames, "a position (1 or more)");
    // 1-based inclusive ends become 0-based half-open ones: 5..9, or 9..5, gives [4, 9).
    a.q_from = (q1 < q2 ? q1 : q2) - 1;
    a.q_to = q1 < q2 ? q2 : q1;
    a.s_from = (s1 < s2 ? s1 : s2) - 1;
    a.s_to = s1 < s2 ? s2 : s1;
  }
  out.query_name = c.start[0];
  out.query_name_length = c.length[0];
  out.subject_name = c.start[1];
  out.subject_name_length = c.length[1];
  out.length = value[3];
  out.query_length = out.subject_length = 0;
  return "";
}

std::string ParsePafLine(const char *line, size_t length, AlignmentLine &out) {
  Columns c = SplitTabs(line, length);
  if (c.count < 12)
    return "12 or more tab-separated columns expected, found " + std::to_string(c.count);
  if (c.length[0] == 0 || c.length[5] == 0) return "a record name is empty";
  if (c.length[4] != 1 || (c.start[4][0] != '+' && c.start[4][0] != '-'))
    return ColumnProblem(4, kPafColumnNames, "+ or -");
  uint64_t value[kMaxColumns] = {};
  for (size_t i : {1, 2, 3, 6, 7, 8, 9, 10, 11}) {
    std::string problem = WholeNumber(c, i, kPafColumnNames, value[i]);
    if (!problem.empty()) return problem;
  }
  // PAF intervals are already 0-based and half-open, so they are copied unchanged once start <=
  // end <= record length holds. An empty interval passes.
  if (value[2] > value[3] || value[3] > value[1]) return "the query interval does not fit its record";
  if (value[7] > value[8] || value[8] > value[6]) return "the target interval does not fit its record";
  Alignment &a = out.alignment;
  a.reverse = c.start[4][0] == '-';
  a.q_from = value[2];
  a.q_to = value[3];
  a.s_from = value[7];
  a.s_to = value[8];
  out.query_name = c.start[0];
  out.query_name_length = c.length[0];
  out.subject_name = c.start[5];
  out.subject_name_length = c.length[5];
  out.length = value[10];
  out.query_length = value[1];
  out.subject_length = value[6];
  // Negative stands for no E-value; a tag with a negative value is refused, so the two cannot be
  // confused.
  out.evalue = -1.0;
  // qarn's PAF carries the E-value in an ev:f: tag.
  static const char kEvalueTag[] = "\tev:f:";
  // Hops from tab to tab. Since the tab is part of the tag, "ev:f:" inside a column does not
  // match, and the first tag found decides.
  for (const char *at = line; (at = static_cast<const char *>(std::memchr(at, '\t', size_t(line + length - at))));
       ++at) {
    size_t rest = size_t(line + length - at);
    if (rest < sizeof kEvalueTag - 1 || std::memcmp(at, kEvalueTag, sizeof kEvalueTag - 1) != 0) continue;
    const char *value_start = at + sizeof kEvalueTag - 1;
    const char *value_end = static_cast<const char *>(std::memchr(value_start, '\t', size_t(line + length - value_start)));
    if (value_end == nullptr) value_end = line + length;
    if (!ParseReal(value_start, size_t(value_end - value_start), out.evalue) || !(out.evalue >= 0))
      return "the ev:f: tag is not an E-value";
    break;
  }
  return "";
}

bool ReadAlignments(FILE *input, const std::string &input_name, const AlignmentFilter &filter,
                    AlignmentSet &set, std::string &error) {
  char *line = nullptr;
  size_t capacity = 0;
  ssize_t got;
  uint64_t line_number = 0;
  bool any_text = false, header_seen = false;
  NameCache query_cache, subject_cache, other_cache;
  // True when exactly one axis has its lengths fixed by a FASTA file.
  bool one_fasta = set.queries.fixed != set.subjects.fixed;
  AlignmentLine parsed{};
  std::string problem;
  // The message is built before the line is freed, because its text may come from names in that
  // buffer.
  auto fail = [&](const std::string &what) {
    error = "\"" + input_name + "\" line " + std::to_string(line_number) + ": " + what;
    std::free(line);
    return false;
  };

  while ((got = getline(&line, &capacity, input)) >= 0) {
    ++line_number;
    any_text = true;
    size_t length = static_cast<size_t>(got);
    if (length > 0 && line[length - 1] == '\n') --length;
    if (length > 0 && line[length - 1] == '\r') --length;
    if (length == 0) continue;
    if (line[0] == '#') {
      if (StartsWith(line, length, kQarnHeader)) set.qarn_report = true;
      if (StartsWith(line, length, kBlastHeader)) header_seen = true;
      continue;
    }
    // A format already set in the set is kept, so detection runs at most once and later lines must
    // follow the same format.
    if (set.format == InputFormat::kAuto) {
      set.format = DetectFormat(line, length);
      if (set.format == InputFormat::kAuto)
        return fail("not an alignment line of qarn -d 2, BLAST tabular or PAF" +
                    TabInNameHint(line, length, set.qarn_report));
    }
    problem = set.format == InputFormat::kPaf ? ParsePafLine(line, length, parsed)
                                              : ParseTabularLine(line, length, set.qarn_report, parsed);
    if (!problem.empty()) return fail(problem + TabInNameHint(line, length, set.qarn_report));
    // Counts parsed lines before filtering, so it can exceed the number of alignments stored.
    ++set.read;

    if (filter.max_evalue >= 0) {
      if (parsed.evalue < 0) return fail("the E-value filter needs E-values, and this PAF line carries none (no ev:f: tag)");
      if (parsed.evalue > filter.max_evalue) continue;
    }
    // Filtering comes before the name lookups, so a dropped alignment neither adds a record nor
    // lengthens one.
    if (parsed.length < filter.min_length) continue;

    int64_t query = LookUp(set.queries, query_cache, parsed.query_name, parsed.query_name_length);
    if (query < 0)
      return fail("query record \"" + Printable(query_cache.name) + "\" is not in the query FASTA file");
    int64_t subject = LookUp(set.subjects, subject_cache, parsed.subject_name, parsed.subject_name_length);
    if (subject < 0)
      return fail("subject record \"" + Printable(subject_cache.name) + "\" is not in the subject FASTA file");
    Alignment a = parsed.alignment;
    a.query = static_cast<uint32_t>(query);
    a.subject = static_cast<uint32_t>(subject);
    // A gap adds a column without a base on one side. Ten columns over 10 and 10 bases are
    // gapless; one gap on each side would make it 11 columns over the same spans.
    a.gapless = parsed.length == a.q_to - a.q_from && parsed.length == a.s_to - a.s_from;
    if (!FitRecord(set.queries, "query", a.query, parsed.query_length, a.q_to, problem) ||
        !FitRecord(set.subjects, "subject", a.subject, parsed.subject_length, a.s_to, problem))
      return fail(problem);
    // Tests whether the single FASTA file could serve both axes. A mismatch does not stop reading:
    // the first one is kept as text and later lines skip the test.
    if (one_fasta && set.self_problem.empty()) {
      problem = set.queries.fixed
                    ? OtherSideProblem(set.queries, other_cache, parsed.subject_name, parsed.subject_name_length,
                                       a.s_to, "subject", "query")
                    : OtherSideProblem(set.subjects, other_cache, parsed.query_name, parsed.query_name_length,
                                       a.q_to, "query", "subject");
      if (!problem.empty())
        set.self_problem = "\"" + input_name + "\" line " + std::to_string(line_number) + ": " + problem;
    }
    set.alignments.push_back(a);
  }
  // Saved at once, since the calls that follow may change errno before the message is built.
  int read_errno = errno;
  bool read_error = std::ferror(input) != 0;
  std::free(line);
  if (read_error) {
    error = "cannot read \"" + input_name + "\": " + std::strerror(read_errno);
    return false;
  }
  // Without a line, PAF cannot tell an empty result from a wrong file; the
  // FASTA files of both axes say that a picture was meant.
  if (!any_text && set.queries.fixed && set.subjects.fixed) return true;
  if (!any_text) {
    error = "\"" + input_name + "\" is empty: expected qarn -d 2, BLAST tabular or PAF alignments";
    return false;
  }
  // A header without alignments is a valid empty result; comments or blank lines alone are not.
  if (set.format == InputFormat::kAuto && !header_seen) {
    error = "\"" + input_name + "\" holds no alignment line and no report header";
    return false;
  }
  return true;
}
