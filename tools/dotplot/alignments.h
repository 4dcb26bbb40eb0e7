// Alignment input of the dot plot. Reads qarn's tabular report (-d 2), BLAST
// tabular output (-outfmt 6 or 7, the same twelve columns) and PAF, told
// apart by their first data line, and turns each alignment into an interval
// on a query record and one on a subject record, with its strand, E-value and
// length. The filters (E-value, length) apply while reading, so only what is
// drawn is kept.
#ifndef QARN_DOTPLOT_ALIGNMENTS_H
#define QARN_DOTPLOT_ALIGNMENTS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "records.h"

enum class InputFormat { kAuto, kTabular, kPaf };

// Most bases a position, a record or a whole axis may reach: 2^53 keeps
// every position and offset exact as a double in the pixel arithmetic.
constexpr uint64_t kMaxAxisBases = uint64_t(1) << 53;

struct Alignment {
  uint32_t query;          // record index in AlignmentSet::queries
  uint32_t subject;        // record index in AlignmentSet::subjects
  uint64_t q_from, q_to;   // 0-based half-open interval on the query record
  uint64_t s_from, s_to;   // 0-based half-open interval on the subject record
  bool reverse;            // the query's first base pairs with the subject's last
  bool gapless;            // the stated length is that of both intervals
};

struct AlignmentFilter {
  double max_evalue = -1.0;  // keep E-value <= this; negative: no filter
  uint64_t min_length = 0;   // keep alignment length >= this
};

struct AlignmentSet {
  std::vector<Alignment> alignments;  // kept ones, in input order
  RecordTable queries, subjects;      // may come in filled (and fixed) from FASTA files
  InputFormat format = InputFormat::kAuto;
  bool qarn_report = false;           // the header of qarn's -d 2 report was seen
  uint64_t read = 0;                  // alignment lines read, before filtering
  // With one FASTA file only: the first line whose other side lies beyond
  // (or outside) that file's records. Such a line is an error once the
  // picture is a self comparison, where the one file serves both axes.
  std::string self_problem;
};

// One parsed data line, before the record names are looked up.
struct AlignmentLine {
  const char *query_name, *subject_name;
  size_t query_name_length, subject_name_length;
  Alignment alignment;               // query and subject not yet set
  double evalue = -1.0;              // negative: the line carries none
  uint64_t length = 0;               // alignment length the line states
  uint64_t query_length = 0, subject_length = 0;  // record lengths, PAF only (0 otherwise)
};

// Format of a data line: tabular (12 columns, numeric from the third on),
// PAF (12 or more, a strand in the fifth), or kAuto when it is neither.
InputFormat DetectFormat(const char *line, size_t length);

// Parse one data line (without its line end) of a known format. Returns an
// empty string, or what is wrong with the line.
std::string ParseTabularLine(const char *line, size_t length, bool qarn_report, AlignmentLine &out);
std::string ParsePafLine(const char *line, size_t length, AlignmentLine &out);

// Reads a whole input into `set`. `input_name` names it in messages. Returns
// false with `error` set on the first line that is not an alignment of the
// detected format, an empty input (unless FASTA tables fix both axes: an
// empty PAF result), a read error, a record missing from a FASTA table, a
// position beyond a FASTA record's end, or records of one axis that add up
// to more than kMaxAxisBases.
bool ReadAlignments(FILE *input, const std::string &input_name, const AlignmentFilter &filter,
                    AlignmentSet &set, std::string &error);

#endif
