// The alignment formats other tools read: PAF, MAF and BLAST+ tabular
// (-outfmt 6), one record per MA, built from its column path (the
// traceback the detailed report renders, so the counts agree with it).
// Every record names its query and subject record. Also the line that
// names a query record's block when every query record is searched.
#ifndef QARN_OUTPUT_FORMATS_H
#define QARN_OUTPUT_FORMATS_H

#include <cstddef>
#include <cstdio>

struct MA;

// -d values beyond the four numbered formats, given on the command line by name.
enum InterchangeFormat { kFormatPaf = 4, kFormatMaf = 5, kFormatBlast = 6, kFormatSam = 7 };

// The format named "paf", "maf", "blast" or "sam", or -1.
int InterchangeFormatByName(const char *name);
bool IsInterchangeFormat(int format);

// The two records one MA lies on.
struct RecordPair {
  const char *query_name;
  int query_length;            // length of the query record
  const char *query_strand;    // sequence the MA's query positions index (reverse complement for r)
  const char *subject_name;
  int subject_length;          // length of the subject record
  const char *subject_record;  // first letter of the subject record
};

// What one query record's report lies on: the record on both strands
// (query_rc null when its reverse complement was not made) and the subject
// set with its record tables.
struct ReportSides {
  const char *query_name;
  int query_length;
  const char *query;
  const char *query_rc;
  const char *text;
  char *const *subject_names;
  const int *subject_lengths;
  const int *subject_starts;
};

// What the report headers name about the run (MAF and SAM).
struct RunDescription {
  const char *program;
  const char *version;
  const char *command_line;
  int minimal_score;  // the lowest score a reported MA can have
};

// What starts a report in format, once per run, after the sequences and
// the score statistics are known: for MAF the "##maf version=1" line and a
// comment header with the program, its command line and the scoring (gap
// costs a= b=, the score threshold e=, t = 1/lambda, the subject's records
// and letters, lambda= K= and the matrix) in the layout LAST's tools read;
// for SAM @HD, one @SQ line per subject record and @PG with the command line.
void WriteInterchangeHeader(FILE *out, int format, const RunDescription &run);
// The MAs of the list from first, at most limit of them, in format, with
// the score, E-value and bit score of the other formats. List order (best
// first), except in BLAST tabular and MAF, where the lines of one subject
// record come together (as BLAST tabular readers want them, also after
// maf-convert): the records in the order of their best MA, each record's
// MAs in list order. In SAM the first MA not marked secondary is the query
// record's primary line, with the whole query and soft clips; every other
// line holds the aligned part and hard clips.
void WriteInterchangeReport(FILE *out, int format, const ReportSides &sides, const MA *first, int limit);
// The column path of the last MA written by WriteInterchangeReport (its
// buffer is reused by the next record).
struct AlignmentPath;
const AlignmentPath &LastWrittenPath();

// "# Query: <name>": starts a query record's block in formats 0 and 3
// when every query record is searched (-S 0).
void WriteQueryBlockName(FILE *out, const char *name);

// BLAST+'s tabular spelling of an E-value and of a bit score.
void FormatBlastEvalue(double evalue, char *text, size_t size);
void FormatBlastBitScore(double bits, char *text, size_t size);

#endif
