// qarn as a library: local alignments between DNA sequences with spaced
// seeds, the searches of the qarn program without its command line.
//
// An Aligner holds the options of its searches; its align calls take
// sequence sets (read from FASTA or FASTQ files, plain or gzip, or built
// from strings) and return the alignments, best first, with the figures of
// the run report. A search gives the same alignments in the same order,
// with the same numbers, as the program run with the same options.
//
// A search writes nothing on standard output or standard error: progress
// goes to an optional callback, and a refusal (an option out of range, an
// unreadable or non-FASTA input, memory that cannot be had) throws
// qarn::Error with the message the program would write and its exit status.
//
// The engine keeps its parameters process-wide, so one search runs at a
// time in a process: a second caller, from any thread or Aligner, waits
// until the first search ends. Threads inside a search are set by
// Options::threads. To run searches side by side, use several processes.
#ifndef QARN_QARN_H
#define QARN_QARN_H

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qarn {

// A search refused or ended early: what() is the message (without colour
// or the usage screen), status() the program's exit status for it (255 for
// options, inputs and memory, 1 for threads and the score statistics).
class Error : public std::runtime_error {
 public:
  Error(const std::string &message, int status) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// Every setting of a search, named after the program's options; the
// defaults are the program's. Each value is checked as the command line
// checks it, when a search starts.
struct Options {
  // --preset: named settings (fast, more-sensitive, sensitive) put in place
  // first; the fields below that differ from their defaults override them.
  std::string preset;
  int alpha = 5;                           // -a, --alpha: statistical tolerance, percent (1..99)
  int indels = 8;                          // -i, --indels: indel rate, percent (0..100)
  int mutations = 25;                      // -m, --mutations: substitution rate, percent (0..99)
  int minimum_score_seeds = 13;            // -s, --minimumscoreseeds: group size in bases
  int matrix = 3;                          // -M, --Matrix: scoring preset 0..3
  int tandems = 36;                        // -T, --Tandems: self comparison, smallest diagonal aligned
  int xdrop = 25;                          // -X, --Xdrop: X-drop threshold (0..100)
  int nb_output = 10000;                   // -O, --nbO: most alignments reported per query record
  std::vector<int> gaps;                   // -G, --Gaps: {open, extend}; empty: the preset's
  // -C, --Costs: {match, transition, transversion, other}, the first one to
  // four given; empty: the preset's.
  std::vector<int> costs;
  int window_min = 16;                     // -W, --Windows: grouping window, smallest
  int window_max = 262144;                 // -W, --Windows: grouping window, largest
  int window = 16;                         // -w, --window: grouping window coefficient, 0: no grouping
  double expectation = 10.0;               // -E, --Expectation: E-value threshold
  std::vector<double> lambda_k;            // -L, --Lambda: {lambda, K}; empty: computed
  int reverse = 2;                         // -r, --reverse: 0 forward, 1 reverse complement, 2 both
  std::vector<std::string> patterns;       // -p, --pattern: seed patterns; empty: the two defaults
  double entropy = 3.1;                    // -e, --entropy: smallest trinucleotide entropy (0..6)
  int hash_size = 65536;                   // -Hsize: buckets of the diagonal tables
  int hash_elements = 16384;               // -Helem: elements of the diagonal tables
  int threads = 2;                         // -t, --threads: threads of one search (1..64)
  bool eqx = false;                        // --eqx: Alignment::paf's CIGAR with = and X in place of M
  int cs = 0;                              // --cs: Alignment::paf's cs:Z: tag, 0 none, 1 short, 2 long
  bool join = false;                       // --join: overlapping colinear pieces joined into one
  // --one-to-one: 0 off, 1 each base in at most one alignment, 2 that set
  // and then every other alignment, marked secondary (--one-to-one-all).
  int one_to_one = 0;
  // Progress of a search: strand (0 forward, 1 reverse complement) and the
  // fraction of its scan done, each time it rises by a step of the
  // program's progress dots; called from one of the search's threads, one
  // call at a time. A search or a set's reading started in it throws Error.
  std::function<void(int strand, double fraction)> progress;
};

// One record of a sequence set.
struct Record {
  std::string name;      // as the program names it: the header up to its first blank
  std::string sequence;  // its letters, upper case, as read (ACGT and the ambiguity codes)
};

// Sequences to search: the records of one FASTA or FASTQ input, coded once.
// Copies share the coded data, which never changes.
class SequenceSet {
 public:
  // Reads a file as the program does: FASTA or FASTQ, plain or gzip;
  // "-" is standard input. Throws Error as the program refuses it.
  static SequenceSet read(const std::string &path);
  // The set of records given; an empty name is named as a FASTA header
  // without a word would be. A sequence holding '>' throws Error.
  static SequenceSet from_records(const std::vector<Record> &records);
  // One record named name.
  static SequenceSet from_string(const std::string &sequence, const std::string &name = "sequence");

  int size() const;                     // number of records
  std::string name(int record) const;   // record's name, record 0-based
  int length(int record) const;         // record's length in letters
  std::string sequence(int record) const;  // record's letters
  std::string source() const;           // the path read, or "" for a set built from strings

  struct Data;  // the coded set, private to the library

 private:
  explicit SequenceSet(std::shared_ptr<const Data> data);
  std::shared_ptr<const Data> data_;
  friend class Aligner;
};

// One local alignment, on the forward strand of each record: coordinates
// 0-based, end-exclusive, as PAF counts them.
struct Alignment {
  int query_record;        // 0-based record of the query set
  std::string query_name;
  int query_length;        // of the query record
  int query_start, query_end;
  char strand;             // '+' the query's forward strand, '-' its reverse complement
  int subject_record;      // 0-based record of the subject set
  std::string subject_name;
  int subject_length;      // of the subject record
  int subject_start, subject_end;
  int score;               // substitution scores minus gap costs
  double evalue;
  double bit_score;
  std::string cigar;       // column path: runs of = (match), X (mismatch), I (query letter), D (subject letter)
  long long matches;       // identical columns
  long long columns;       // all columns
  long long mismatches;    // columns of two different letters
  long long gap_openings;  // runs of I or of D
  long long gap_letters;   // columns of a letter against a gap
  bool secondary;          // reported beside the one-to-one set, outside it
  double identity() const { return columns ? double(matches) / double(columns) : 0.0; }
  std::string paf;         // the line the program writes with -d paf, without its line end
};

// The figures of the run report of one query record's search.
struct Statistics {
  int query_record;               // 0-based record of the query set
  double lambda, K;               // Karlin-Altschul parameters
  int rho, delta;                 // chaining bounds
  int minimal_score;              // least score reported
  long long seeds;                // nb single seeds
  long long chains_built;         // nb chains built
  long long alignments_tested;    // nb alignments tested
  long long alignments_detected;  // nb alignments detected
  long long grouping_tests;       // nb grouping tests
  long long alignments_grouped;   // nb alignments grouped
  long long alignments_found;     // nb alignments found
  double chaining_time[2];        // CPU seconds, forward and reverse strand
  double alignment_time[2];
  double postprocessing_time[2];
  int time_spent;                 // wall-clock seconds of the search
};

// What a search returns: the alignments of each query record searched, in
// the program's order (record after record, best first within one), and
// one Statistics per query record.
struct Result {
  std::vector<Alignment> alignments;
  std::vector<Statistics> statistics;
  std::vector<std::string> warnings;  // the warnings the program would write, in order
};

// Every query record, searched one after another (the program's -S 0).
constexpr int kEveryRecord = -1;

class Aligner {
 public:
  Aligner() = default;
  explicit Aligner(Options options) : options_(std::move(options)) {}
  const Options &options() const { return options_; }

  // Query record `record` (0-based, or kEveryRecord) against every record
  // of subject: the program run on two files.
  Result align(const SequenceSet &query, int record, const SequenceSet &subject) const;
  // The self comparison of a set: the program run on one file.
  Result align_self(const SequenceSet &set, int record) const;
  // Two sequences given as letters, named "query" and "subject".
  Result align(const std::string &query, const std::string &subject) const;

 private:
  Options options_;
};

// The program's version, as `qarn -v` names it.
std::string version();

}  // namespace qarn

#endif
