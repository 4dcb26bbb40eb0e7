// Process-wide parameter set: user-settable parameters with their defaults,
// the two preset tables selected by -M, the derived scoring values, the
// loaded sequence sets with their record tables, the run counters and the
// joined result list. Everything is written by the main thread before the
// strand jobs start and only read while they run, except nb_ma (atomic).
#ifndef QARN_DRIVER_GLOBAL_VAR_H
#define QARN_DRIVER_GLOBAL_VAR_H

#include <atomic>
#include <cstdio>

struct MA;

// Unset sentinels of the four substitution scores.
constexpr int QARN_UNSET_MATCH = 0x7fffffff;
constexpr int QARN_UNSET_SCORE = -2147483647;  // 0x80000001
constexpr int QARN_MAX_SEEDS = 32;             // table size; -p accepts 31
constexpr int QARN_DEFAULT_PRESET = 3;
// Heaviest pattern, in bits: the key index of a pattern of weight w holds
// 2^w + 1 run starts, addressed by 32-bit signed keys.
constexpr int QARN_MAX_KEY_WEIGHT = 30;
constexpr int QARN_MAX_THREADS = 64;           // -t accepts 1 to this
// Entries of a strand job's scratch table buffer01 (one more is allocated).
constexpr int QARN_SCRATCH_SIZE = 8388608;

// ---- user-settable parameters (command line) ----
extern int gp_display;              // -d report format 0..3
extern int gp_reverse;              // -r 0 forward, 1 reverse complement, 2 both
extern int gp_xdrop;                // -X X-drop threshold, score units
extern double gp_expectation_value; // -E E-value threshold
extern int gp_nbmaxlines;           // -O maximum alignments reported, 0 = all
extern int gp_selection_fasta;      // -S 1-based query record
extern int gp_distdiag;             // -T smallest diagonal of self comparison
extern int gp_minimum_score_seeds;  // -s group size in bases
extern double gp_entropy_min;       // -e minimal trinucleotide entropy
extern int gp_alpha_percent;        // -a statistical tolerance, percent
extern int gp_indels_percent;       // -i indel rate, percent
extern int gp_mutations_percent;    // -m substitution rate, percent
extern int gp_win_min, gp_win_max;  // -W grouping window bounds
extern int gp_win_mul;              // -w grouping window coefficient, 0 = off
extern int gp_hash_size;            // -Hsize buckets of the diagonal tables
extern int gp_hash_element;         // -Helem elements of the diagonal tables
extern int gp_cost_match;           // -C score of identical pairs
// The names of the next two are inherited and misleading: gp_cost_mismatch
// holds the transition score, gp_cost_transition the transversion score.
extern int gp_cost_mismatch;        // -C 2nd value: score of same-parity (transition) pairs
extern int gp_cost_transition;      // -C 3rd value: score of different-parity (transversion) pairs
extern int gp_cost_other;           // -C score of pairs with a code above 5
extern int gp_cost_gap_opened;      // -G gap opening cost
extern int gp_cost_gap_continued;   // -G gap extension cost
extern double gp_lambda_blast;      // -L Karlin-Altschul lambda (0 = compute)
extern double gp_k_blast;           // -L Karlin-Altschul K (0 = compute)
extern FILE *gv_outstream;          // -o report stream, null = standard output
extern int gp_matrix_preset;        // -M preset row, default 3
extern int gp_t;                    // tolerated percent of the key frequency threshold
extern int gp_threads;              // -t threads a run may use (2: one per strand)
extern int gp_join;                 // --join 1: colinear pieces joined into one alignment
extern int gp_one_to_one;           // 1 --one-to-one: the one-to-one set; 2 --one-to-one-all: then the rest
extern int gp_quiet;                // -q 1: no progress, stage lines or run report on standard error
extern int gp_cigar_eqx;            // --eqx: CIGARs with = and X in place of M
extern int gp_cs_tag;               // --cs: cs:Z: tag, 0 none, 1 short, 2 long (with every base)

// ---- seed patterns ----
extern char *gp_motifs[QARN_MAX_SEEDS];        // pattern texts, owned
extern int gp_nb_seeds;                        // patterns in use
extern int gp_seeds_bitweight[QARN_MAX_SEEDS]; // weight in bits
extern int gp_seeds_span[QARN_MAX_SEEDS];      // span in bases
extern int gp_seeds_span_min;                  // smallest span in use
extern int *gp_automata;                       // bit-count table, 65536 entries

// ---- derived values ----
extern double gp_alpha, gp_mutations, gp_indels;  // percents / 100.0
extern int gp_substitution_matrix[16][16];        // costs: query code row, subject code column
extern int gp_cost_max_substitution_matrix;       // largest |score| entered
extern int gp_rho_stat, gp_delta_stat;            // chaining bounds
extern int gp_minscore;                           // minimal alignment score

// ---- preset tables, one row per -M value ----
// SUBMATRIXTABLE row: {match, transversion, transition, other}: entry 1
// goes to gp_cost_transition and entry 2 to gp_cost_mismatch, which hold
// the transversion and the transition score despite their names.
// INDELSTABLE row: {open, extend}.
extern const int SUBMATRIXTABLE[4][4];
extern const int INDELSTABLE[4][2];

// ---- sequence data ----
extern int gp_nbfiles;                 // file arguments, 0..2
extern char gp_files[2][256];          // file names, at most 255 characters
extern int gp_file_fds[2];             // their descriptors, opened once by the command line
extern char *gp_query;                 // coded query set
extern int gp_querysize;               // its length
extern int gp_nb_query_chunks;         // query records
extern char **gp_query_chunkname;      // query record names
extern int *gp_query_chunksize;        // query record lengths
extern int *gp_query_chunkstart;       // query record starts
extern char *gp_text;                  // coded subject set
extern int gp_textsize;                // its length
extern int gp_nb_text_chunks;          // subject records
extern char **gp_text_chunkname;       // subject record names
extern int *gp_text_chunksize;         // subject record lengths
extern int *gp_text_chunkstart;        // subject record starts
extern int gp_querysize_chunk;         // length of the selected query record
extern unsigned int gp_nb_letter[8];   // A,T,G,C of query, then of subject

extern const char *gp_lookup;          // letter of each nucleotide code: "ATGCYSUNRMWDHVKB"

// ---- run counters and clocks ----
// The counters of a search: each job keeps its own, the run their sum.
// 64-bit: seed hits alone pass 2^31 on genomes of a few hundred megabases.
struct SearchCounters {
  long long nb_seeds = 0;                         // seed hits recorded
  long long nb_chains_tested = 0;                 // tuple lists handed to alignment
  long long nb_chains_built = 0;                  // tuple lists created
  long long nb_postprocessed_grouping_tests = 0;  // candidate pairs examined
  long long nb_postprocessed_ma = 0;              // MAs entered into the sweep passes
  long long nb_postprocessed_grouping_links = 0;  // mutually best pairs found
  SearchCounters &operator+=(const SearchCounters &other) {
    nb_seeds += other.nb_seeds;
    nb_chains_tested += other.nb_chains_tested;
    nb_chains_built += other.nb_chains_built;
    nb_postprocessed_grouping_tests += other.nb_postprocessed_grouping_tests;
    nb_postprocessed_ma += other.nb_postprocessed_ma;
    nb_postprocessed_grouping_links += other.nb_postprocessed_grouping_links;
    return *this;
  }
};
extern SearchCounters gv_counters;     // the run's: its jobs' summed for the report
extern std::atomic<int> nb_ma;
extern int time_spent;                 // wall-clock seconds of the search

// ---- result list ----
// First and last MA of the joined result list; the sort leaves the last MA
// of the sorted list in gv_last_MA.
extern MA *gv_first_MA, *gv_last_MA;

// The report stream: gv_outstream, or standard output when -o is not given.
FILE *ReportStream();

// Restores every default above (patterns excepted: see InstallDefaultSeeds),
// closing the input descriptors still held; the memory a run owns is not
// released here. The one reset of a process that runs several searches, or
// of a test, is ResetProcessState (driver/main), which releases everything
// and then calls this.
void ResetParameters();

// Derivations run once by the search setup, in this order.
void ResolveGapCosts();
void ResolveSubstitutionScores();
void BuildSubstitutionMatrix();
void ComputeFractions();

// Whether the alignments of a strand job (0 forward, 1 reverse) are
// re-scored from their columns after the grouping sweep: the forward
// strand's always, the reverse strand's when --join or --one-to-one
// compares alignments of both strands by score.
bool RescoresStrand(int strand);

#endif
