#include "output/formats.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "assembly/tuple.h"
#include "driver/global_var.h"
#include "dynprog/path.h"
#include "stats/proba.h"

namespace {

// Reused by every record of the report (main thread only).
AlignmentPath path;
long long n_pairs;  // identical columns of the path whose letter is N
std::string line;

bool IsN(char code) { return gp_lookup[code & 15] == 'N'; }

// The columns of path where both letters are N. They count as identical in
// the path, its CIGAR and cs tag (as minimap2 writes them), and as edits in
// NM and SAM's MD, as samtools (calmd) and minimap2's NM count them.
long long CountNPairs(const char *subject, int s) {
  long long count = 0;
  for (const PathRun &run : path.runs) {
    if (run.op == kPathMatch)
      for (int i = 0; i < run.length; i++) count += IsN(subject[s + i]);
    if (run.op != kPathInsertion) s += run.length;
  }
  return count;
}

// A record name as these formats carry it: up to its first blank, tab or
// other white space, so that a header such as ">chr1<TAB>note" keeps the
// columns (and MAF's space-separated fields) in place.
int IdLength(const char *name) { return int(strcspn(name, " \t\n\v\f\r")); }

// Query positions on the forward strand of the query record, 0-based, end exclusive.
struct Span {
  int start, end;
};
Span ForwardQuerySpan(const RecordPair &records, const MA *ma) {
  if (ma->strand == 1) return {records.query_length - ma->query_end, records.query_length - ma->query_start};
  return {ma->query_start, ma->query_end};
}

// The path's CIGAR: M for both kinds of letter pairs (as mappers write it),
// or = and X apart when eqx is set.
void AppendCigar(std::string &out, bool eqx) {
  char number[16];
  for (size_t k = 0; k < path.runs.size(); k++) {
    const PathRun &run = path.runs[k];
    char op = run.op;
    int length = run.length;
    if (!eqx && (op == kPathMatch || op == kPathMismatch)) {
      op = 'M';
      while (k + 1 < path.runs.size() &&
             (path.runs[k + 1].op == kPathMatch || path.runs[k + 1].op == kPathMismatch))
        length += path.runs[++k].length;
    }
    snprintf(number, sizeof number, "%d%c", length, op);
    out += number;
  }
}

char LowerLetter(char code) { return char(gp_lookup[code & 15] | 0x20); }

// The cs tag's differences along the path: ":n" (short) or "=ACGT" (long)
// for identical letters, "*" subject letter query letter for each
// mismatch, "+" query letters of an insertion, "-" subject letters of a
// deletion; the letters of differences in lower case.
void AppendCs(std::string &out, bool long_form, const char *query, int q, const char *subject, int s) {
  char number[16];
  for (const PathRun &run : path.runs) {
    switch (run.op) {
      case kPathMatch:
        if (long_form) {
          out += '=';
          for (int i = 0; i < run.length; i++) out += gp_lookup[subject[s + i] & 15];
        } else {
          snprintf(number, sizeof number, ":%d", run.length);
          out += number;
        }
        q += run.length;
        s += run.length;
        break;
      case kPathMismatch:
        for (int i = 0; i < run.length; i++) {
          out += '*';
          out += LowerLetter(subject[s++]);
          out += LowerLetter(query[q++]);
        }
        break;
      case kPathInsertion:
        out += '+';
        for (int i = 0; i < run.length; i++) out += LowerLetter(query[q++]);
        break;
      default:
        out += '-';
        for (int i = 0; i < run.length; i++) out += LowerLetter(subject[s++]);
        break;
    }
  }
}

// The tags PAF and SAM share: NM (mismatches, gap letters and N pairs), AS,
// tp (P, or S for a secondary MA), s2:i:0 on a primary line, the E-value (ev) and
// the bit score (bs). minimap2 writes s2, the chaining score of the best
// secondary chain, on its primary lines only, and readers such as
// paftools.js stat tell primary lines by it; qarn chains nothing, hence 0.
void AppendScoreTags(std::string &out, const MA *ma, double evalue, double bits) {
  char tags[160];
  snprintf(tags, sizeof tags, "\tNM:i:%lld\tAS:i:%d\ttp:A:%s\tev:f:%g\tbs:f:%.2f",
           path.mismatches + path.gap_letters + n_pairs, ma->blastscore, ma->secondary ? "S" : "P\ts2:i:0", evalue,
           bits);
  out += tags;
}

// The cs tag, when --cs asks for it, along the subject's forward strand.
void AppendCsTag(std::string &out, const RecordPair &records, const MA *ma) {
  if (!gp_cs_tag) return;
  out += "\tcs:Z:";
  AppendCs(out, gp_cs_tag == 2, records.query_strand, ma->query_start, records.subject_record, ma->subject_start);
}

// PAF: 12 columns on the forward strands, then NM, AS, tp (P, or S for a
// secondary MA), the E-value (ev) and bit score (bs), the CIGAR and, on
// request, the cs tag; CIGAR and cs run along the subject's forward strand
// (the query reverse-complemented for -).
void WritePaf(FILE *out, const RecordPair &records, const MA *ma, double evalue, double bits) {
  const Span q = ForwardQuerySpan(records, ma);
  fprintf(out, "%.*s\t%d\t%d\t%d\t%c\t%.*s\t%d\t%d\t%d\t%lld\t%lld\t255", IdLength(records.query_name),
          records.query_name, records.query_length, q.start, q.end, ma->strand == 1 ? '-' : '+',
          IdLength(records.subject_name), records.subject_name, records.subject_length,
          ma->subject_start, ma->subject_end, path.matches, path.columns);
  line.clear();
  AppendScoreTags(line, ma, evalue, bits);
  line += "\tcg:Z:";
  AppendCigar(line, gp_cigar_eqx != 0);
  AppendCsTag(line, records, ma);
  line += '\n';
  fputs(line.c_str(), out);
}

// SAM's MD tag: identical letters counted, each mismatched subject letter
// (and each N facing an N) named, "^" and the subject letters of each deletion.
void AppendMd(std::string &out, const char *subject, int s) {
  char number[16];
  int identical = 0;
  auto count = [&]() {
    snprintf(number, sizeof number, "%d", identical);
    out += number;
    identical = 0;
  };
  for (const PathRun &run : path.runs) {
    if (run.op == kPathMatch) {
      for (int i = 0; i < run.length; i++, s++) {
        if (!IsN(subject[s])) {
          identical++;
          continue;
        }
        count();
        out += 'N';
      }
    } else if (run.op == kPathMismatch) {
      for (int i = 0; i < run.length; i++) {
        count();
        out += gp_lookup[subject[s++] & 15];
      }
    } else if (run.op == kPathDeletion) {
      count();
      out += '^';
      for (int i = 0; i < run.length; i++) out += gp_lookup[subject[s++] & 15];
    }
  }
  count();
}

// SAM flags of a line: the reverse strand, a secondary MA, and every line
// of a query record after its primary one (supplementary).
enum SamFlag { kSamReverse = 16, kSamSecondary = 256, kSamSupplementary = 2048 };

// One SAM line: the query record as read (reverse-complemented for flag
// 16), the subject as reference, the CIGAR clipped to the whole query, the
// tags of PAF with MD.
void WriteSam(FILE *out, const RecordPair &records, const MA *ma, bool primary, double evalue, double bits) {
  const int flag = (ma->strand == 1 ? kSamReverse : 0) |
                   (ma->secondary ? kSamSecondary : primary ? 0 : kSamSupplementary);
  const char clip = primary ? 'S' : 'H';
  const int before = ma->query_start, after = records.query_length - ma->query_end;
  fprintf(out, "%.*s\t%d\t%.*s\t%d\t255\t", IdLength(records.query_name), records.query_name, flag,
          IdLength(records.subject_name), records.subject_name, ma->subject_start + 1);
  line.clear();
  auto append_clip = [clip](int letters) {
    char number[16];
    snprintf(number, sizeof number, "%d%c", letters, clip);
    if (letters) line += number;
  };
  append_clip(before);
  AppendCigar(line, gp_cigar_eqx != 0);
  append_clip(after);
  line += "\t*\t0\t0\t";
  const int first = primary ? 0 : ma->query_start, last = primary ? records.query_length : ma->query_end;
  for (int k = first; k < last; k++) line += gp_lookup[records.query_strand[k] & 15];
  line += "\t*";
  AppendScoreTags(line, ma, evalue, bits);
  line += "\tMD:Z:";
  AppendMd(line, records.subject_record, ma->subject_start);
  AppendCsTag(line, records, ma);
  line += '\n';
  fputs(line.c_str(), out);
}

// The aligned text of one side: its letters, with '-' where the other
// side's letter faces a gap.
void AlignedText(const char *sequence, int start, char gap_op) {
  line.clear();
  int k = start;
  for (const PathRun &run : path.runs) {
    if (run.op == gap_op) {
      line.append(size_t(run.length), '-');
      continue;
    }
    for (int i = 0; i < run.length; i++) line.push_back(gp_lookup[sequence[k++] & 15]);
  }
}

// MAF: the subject first (the reference, always +), then the query, on
// the strand it was found on; a - start counts on the reverse complement.
void WriteMaf(FILE *out, const RecordPair &records, const MA *ma, double evalue) {
  fprintf(out, "a score=%d E=%g\n", ma->blastscore, evalue);
  AlignedText(records.subject_record, ma->subject_start, kPathInsertion);
  fprintf(out, "s %.*s %d %d + %d %s\n", IdLength(records.subject_name), records.subject_name,
          ma->subject_start, ma->subject_end - ma->subject_start, records.subject_length, line.c_str());
  AlignedText(records.query_strand, ma->query_start, kPathDeletion);
  fprintf(out, "s %.*s %d %d %c %d %s\n\n", IdLength(records.query_name), records.query_name, ma->query_start,
          ma->query_end - ma->query_start, ma->strand == 1 ? '-' : '+', records.query_length, line.c_str());
}

// BLAST+ -outfmt 6: 1-based positions on the query's forward strand; a
// reverse-strand hit runs down the subject (sstart > send).
void WriteBlast(FILE *out, const RecordPair &records, const MA *ma, double evalue, double bits) {
  const Span q = ForwardQuerySpan(records, ma);
  const int sstart = ma->strand == 1 ? ma->subject_end : ma->subject_start + 1;
  const int send = ma->strand == 1 ? ma->subject_start + 1 : ma->subject_end;
  const double pident = path.columns ? 100.0 * double(path.matches) / double(path.columns) : 0.0;
  char evalue_text[32], bits_text[32];
  FormatBlastEvalue(evalue, evalue_text, sizeof evalue_text);
  FormatBlastBitScore(bits, bits_text, sizeof bits_text);
  fprintf(out, "%.*s\t%.*s\t%.3f\t%lld\t%lld\t%lld\t%d\t%d\t%d\t%d\t%s\t%s\n", IdLength(records.query_name),
          records.query_name, IdLength(records.subject_name), records.subject_name, pident, path.columns,
          path.mismatches, path.gap_openings, q.start + 1, q.end, sstart, send, evalue_text, bits_text);
}

}  // namespace

int InterchangeFormatByName(const char *name) {
  if (strcmp(name, "paf") == 0) return kFormatPaf;
  if (strcmp(name, "maf") == 0) return kFormatMaf;
  if (strcmp(name, "blast") == 0) return kFormatBlast;
  if (strcmp(name, "sam") == 0) return kFormatSam;
  return -1;
}

bool IsInterchangeFormat(int format) { return format >= kFormatPaf && format <= kFormatSam; }

namespace {

// LAST's gap costs: a gap of k letters costs a + b k, here open + (k - 1) extend.
void WriteMafHeader(FILE *out, const RunDescription &run) {
  long long letters = 0;
  for (int r = 0; r < gp_nb_text_chunks; r++) letters += gp_text_chunksize[r];
  fprintf(out, "##maf version=1\n# %s version %s\n# %s\n#\n", run.program, run.version, run.command_line);
  const int a = gp_cost_gap_opened - gp_cost_gap_continued, b = gp_cost_gap_continued;
  fprintf(out, "# a=%d b=%d A=%d B=%d e=%d t=%g\n", a, b, a, b, run.minimal_score,
          gp_lambda_blast > 0 ? 1.0 / gp_lambda_blast : 0.0);
  fprintf(out, "# Reference sequences=%d normal letters=%lld\n", gp_nb_text_chunks, letters);
  fprintf(out, "# lambda=%g K=%g\n#\n", gp_lambda_blast, gp_k_blast);
  // Scores of subject letter (row) against query letter (column); the
  // matrix holds costs, query code first.
  static const char kLetters[] = "ACGT";
  fprintf(out, "#   ");
  for (const char *c = kLetters; *c; c++) fprintf(out, " %3c", *c);
  fputc('\n', out);
  for (const char *row = kLetters; *row; row++) {
    fprintf(out, "# %c ", *row);
    const int subject = int(strchr(gp_lookup, *row) - gp_lookup);
    for (const char *column = kLetters; *column; column++)
      fprintf(out, " %3d", -gp_substitution_matrix[strchr(gp_lookup, *column) - gp_lookup][subject]);
    fputc('\n', out);
  }
  fprintf(out,
          "#\n# Coordinates are 0-based.  For - strand matches, coordinates\n"
          "# in the reverse complement of the 2nd sequence are used.\n#\n"
          "# name start alnSize strand seqSize alignment\n#\n\n");
}

void WriteSamHeader(FILE *out, const RunDescription &run) {
  fprintf(out, "@HD\tVN:1.6\tSO:unsorted\n");
  for (int r = 0; r < gp_nb_text_chunks; r++)
    fprintf(out, "@SQ\tSN:%.*s\tLN:%d\n", IdLength(gp_text_chunkname[r]), gp_text_chunkname[r],
            gp_text_chunksize[r]);
  fprintf(out, "@PG\tID:%s\tPN:%s\tVN:%s\tCL:%s\n", run.program, run.program, run.version, run.command_line);
}

}  // namespace

void WriteInterchangeHeader(FILE *out, int format, const RunDescription &run) {
  if (format == kFormatMaf) WriteMafHeader(out, run);
  if (format == kFormatSam) WriteSamHeader(out, run);
}

namespace {

void WriteRecord(FILE *out, int format, const ReportSides &sides, const MA *ma, bool primary) {
  const char *query_strand = ma->strand == 1 ? sides.query_rc : sides.query;
  if (!query_strand) return;
  const RecordPair records = {sides.query_name,          sides.query_length,
                              query_strand,              sides.subject_names[ma->chunk],
                              sides.subject_lengths[ma->chunk], sides.text + sides.subject_starts[ma->chunk]};
  const double evalue = Evalue(gp_k_blast, gp_lambda_blast, gp_querysize, gp_textsize, ma->blastscore);
  const double bits = BitScore(gp_k_blast, gp_lambda_blast, ma->blastscore);
  TraceAlignmentPath(records.query_strand, records.subject_record, ma, &path);
  n_pairs = CountNPairs(records.subject_record, ma->subject_start);
  switch (format) {
    case kFormatPaf: WritePaf(out, records, ma, evalue, bits); break;
    case kFormatMaf: WriteMaf(out, records, ma, evalue); break;
    case kFormatBlast: WriteBlast(out, records, ma, evalue, bits); break;
    case kFormatSam: WriteSam(out, records, ma, primary, evalue, bits); break;
    default: break;
  }
}

// The MAs of BLAST tabular and MAF in their order: grouped by subject record, the
// records ranked by their first (best) MA, list order within a record.
std::vector<const MA *> BySubjectRecord(std::vector<const MA *> list) {
  std::unordered_map<int, int> rank;  // subject record -> rank of its first MA
  for (const MA *ma : list) rank.emplace(ma->chunk, int(rank.size()));
  std::stable_sort(list.begin(), list.end(),
                   [&rank](const MA *a, const MA *b) { return rank[a->chunk] < rank[b->chunk]; });
  return list;
}

}  // namespace

void WriteInterchangeReport(FILE *out, int format, const ReportSides &sides, const MA *first, int limit) {
  std::vector<const MA *> list;
  for (const MA *ma = first; ma && int(list.size()) < limit; ma = ma->next) list.push_back(ma);
  if (format == kFormatBlast || format == kFormatMaf) list = BySubjectRecord(std::move(list));
  bool primary_written = false;
  for (const MA *ma : list) {
    const bool primary = !primary_written && !ma->secondary;
    primary_written = primary_written || primary;
    WriteRecord(out, format, sides, ma, primary);
  }
}

const AlignmentPath &LastWrittenPath() { return path; }

void WriteQueryBlockName(FILE *out, const char *name) { fprintf(out, "# Query: %s\n", name); }

// The thresholds and spellings of BLAST+'s tabular output: "0.0" below
// 1e-180, three significant digits below 0.0009, then three, two, one and
// no decimals.
void FormatBlastEvalue(double evalue, char *text, size_t size) {
  if (evalue < 1.0e-180) snprintf(text, size, "0.0");
  else if (evalue < 0.0009) snprintf(text, size, "%.2e", evalue);
  else if (evalue < 0.1) snprintf(text, size, "%4.3f", evalue);
  else if (evalue < 1.0) snprintf(text, size, "%3.2f", evalue);
  else if (evalue < 10.0) snprintf(text, size, "%2.1f", evalue);
  else snprintf(text, size, "%2.0f", evalue);
}

// One decimal up to 99.9, then the integer part (truncated, as BLAST+
// does), then four significant digits in exponent form above 99999.
void FormatBlastBitScore(double bits, char *text, size_t size) {
  if (bits > 99999.0) snprintf(text, size, "%5.3e", bits);
  else if (bits > 99.9) snprintf(text, size, "%3ld", long(bits));
  else snprintf(text, size, "%4.1f", bits);
}
