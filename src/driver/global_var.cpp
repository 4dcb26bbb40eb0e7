/*
 * Holds the storage of the process-wide state and turns the user's settings into the values the
 * search scores with. ResetParameters runs once during static initialisation, then again whenever
 * ResetProcessState ends a search. The command line may overwrite the defaults, and Setup then
 * fills what is still unset from the preset row. The substitution matrix must be built after that,
 * or the unset sentinels would enter it as scores. The reset leaves the seed patterns and
 * gp_automata alone.
 */
#include "driver/global_var.h"

#include <unistd.h>

int gp_display;
int gp_reverse;
int gp_xdrop;
double gp_expectation_value;
int gp_nbmaxlines;
int gp_selection_fasta;
int gp_distdiag;
int gp_minimum_score_seeds;
double gp_entropy_min;
int gp_alpha_percent;
int gp_indels_percent;
int gp_mutations_percent;
int gp_win_min, gp_win_max;
int gp_win_mul;
int gp_hash_size;
int gp_hash_element;
int gp_cost_match;
int gp_cost_mismatch;
int gp_cost_transition;
int gp_cost_other;
int gp_cost_gap_opened;
int gp_cost_gap_continued;
double gp_lambda_blast;
double gp_k_blast;
FILE *gv_outstream;
int gp_matrix_preset;
int gp_t;
int gp_threads;
int gp_quiet;
int gp_join;
int gp_one_to_one;
int gp_cigar_eqx;
int gp_cs_tag;

char *gp_motifs[QARN_MAX_SEEDS];
int gp_nb_seeds;
int gp_seeds_bitweight[QARN_MAX_SEEDS];
int gp_seeds_span[QARN_MAX_SEEDS];
int gp_seeds_span_min;
int *gp_automata;

double gp_alpha, gp_mutations, gp_indels;
int gp_substitution_matrix[16][16];
int gp_cost_max_substitution_matrix;
int gp_rho_stat, gp_delta_stat;
int gp_minscore;

// A namespace-scope const is local to its file by default; the extern declarations in the header
// give both tables external linkage.
const int SUBMATRIXTABLE[4][4] = {{1, -3, -2, -1}, {3, -2, -1, -1}, {5, -4, -3, -1}, {3, -4, -1, -1}};
const int INDELSTABLE[4][2] = {{8, 2}, {12, 4}, {16, 4}, {16, 4}};

int gp_nbfiles;
char gp_files[2][256];
int gp_file_fds[2];
char *gp_query;
int gp_querysize;
int gp_nb_query_chunks;
char **gp_query_chunkname;
int *gp_query_chunksize;
int *gp_query_chunkstart;
char *gp_text;
int gp_textsize;
int gp_nb_text_chunks;
char **gp_text_chunkname;
int *gp_text_chunksize;
int *gp_text_chunkstart;
int gp_querysize_chunk;
unsigned int gp_nb_letter[8];

const char *gp_lookup = "ATGCYSUNRMWDHVKB";

SearchCounters gv_counters;
std::atomic<int> nb_ma;
int time_spent;

MA *gv_first_MA, *gv_last_MA;

void ResetParameters() {
  gp_display = 0;
  gp_reverse = 2;
  gp_xdrop = 25;
  gp_expectation_value = 10.0;
  gp_nbmaxlines = 10000;
  gp_selection_fasta = 1;
  gp_distdiag = 36;
  gp_minimum_score_seeds = 13;
  gp_entropy_min = 3.1;
  gp_alpha_percent = 5;
  gp_indels_percent = 8;
  gp_mutations_percent = 25;
  gp_win_min = 16;
  gp_win_max = 262144;
  gp_win_mul = 16;
  gp_hash_size = 65536;
  gp_hash_element = 16384;
  gp_cost_match = QARN_UNSET_MATCH;
  gp_cost_mismatch = QARN_UNSET_SCORE;
  gp_cost_transition = QARN_UNSET_SCORE;
  gp_cost_other = QARN_UNSET_SCORE;
  gp_cost_gap_opened = 0;
  gp_cost_gap_continued = 0;
  // Zero asks ComputeScoreStatistics to compute the value. The computed one is stored here, so
  // without this reset the next search would reuse it.
  gp_lambda_blast = 0.0;
  gp_k_blast = 0.0;
  // Only forgets the stream, so a caller that owns an open one closes it first, as
  // ResetProcessState does.
  gv_outstream = nullptr;
  gp_matrix_preset = QARN_DEFAULT_PRESET;
  gp_t = 1;
  gp_threads = 2;
  gp_quiet = 0;
  gp_join = 0;
  gp_one_to_one = 0;
  gp_cigar_eqx = 0;
  gp_cs_tag = 0;

  // These repeat the percent defaults above (5, 25 and 8) and must change with them.
  gp_alpha = 0.05;
  gp_mutations = 0.25;
  gp_indels = 0.08;
  for (auto &row : gp_substitution_matrix)
    for (int &cell : row) cell = 0;
  gp_cost_max_substitution_matrix = 0;
  gp_rho_stat = 0;
  gp_delta_stat = 0;
  gp_minscore = 1;

  gp_nbfiles = 0;
  gp_files[0][0] = gp_files[1][0] = '\0';
  // Files opened by a command line whose run ended before reading them.
  for (int &fd : gp_file_fds) {
    // At startup the descriptors are still zero from static storage, so this test keeps the first
    // reset from closing standard input; it also skips the -1 of an empty slot.
    if (fd > STDIN_FILENO) close(fd);
    fd = -1;
  }
  gp_query = gp_text = nullptr;
  gp_querysize = gp_textsize = 0;
  gp_nb_query_chunks = gp_nb_text_chunks = 0;
  gp_query_chunkname = gp_text_chunkname = nullptr;
  gp_query_chunksize = gp_text_chunksize = nullptr;
  gp_query_chunkstart = gp_text_chunkstart = nullptr;
  gp_querysize_chunk = 0;
  for (unsigned &c : gp_nb_letter) c = 0;

  gv_counters = SearchCounters();
  nb_ma = 0;
  time_spent = 0;
  gv_first_MA = gv_last_MA = nullptr;
}

FILE *ReportStream() { return gv_outstream ? gv_outstream : stdout; }

void ResolveGapCosts() {
  // The preset applies only when both costs are zero. If one is given, a zero in the other stays a
  // real zero: 5 and 0 remain 5 and 0, while -16 and -4 become 16 and 4.
  if (gp_cost_gap_opened == 0 && gp_cost_gap_continued == 0) {
    gp_cost_gap_opened = INDELSTABLE[gp_matrix_preset][0];
    gp_cost_gap_continued = INDELSTABLE[gp_matrix_preset][1];
  } else {
    if (gp_cost_gap_opened < 0) gp_cost_gap_opened = -gp_cost_gap_opened;
    if (gp_cost_gap_continued < 0) gp_cost_gap_continued = -gp_cost_gap_continued;
  }
}

void ResolveSubstitutionScores() {
  const int *row = SUBMATRIXTABLE[gp_matrix_preset];
  // Each score is tested on its own, so an explicit 0 is kept. Resolved values no longer match the
  // sentinels, so a later preset change has no effect until a reset.
  if (gp_cost_match == QARN_UNSET_MATCH) gp_cost_match = row[0];
  if (gp_cost_transition == QARN_UNSET_SCORE) gp_cost_transition = row[1];
  if (gp_cost_mismatch == QARN_UNSET_SCORE) gp_cost_mismatch = row[2];
  if (gp_cost_other == QARN_UNSET_SCORE) gp_cost_other = row[3];
}

static int SubstitutionScore(int i, int j) {
  // Tested before equality, so two identical codes above 5, such as 7 and 7, do not count as a
  // match.
  if (i > 5 || j > 5) return gp_cost_other;
  if (i == j) return gp_cost_match;
  // A and G are 0 and 2, T and C are 1 and 3. With preset 3, A against G gives -1 and A against T
  // gives -4.
  if ((i & 1) == (j & 1)) return gp_cost_mismatch;
  return gp_cost_transition;
}

void BuildSubstitutionMatrix() {
  int max = 0;
  for (int i = 0; i < 16; i++) {
    for (int j = 0; j < 16; j++) {
      int s = SubstitutionScore(i, j);
      // Stored negated, as a cost: a match score of 3 becomes -3.
      gp_substitution_matrix[i][j] = -s;
      int a = s < 0 ? -s : s;
      if (a > max) max = a;
      // Code 6 (U) takes the costs of code 1 (T). Column 1 and row 1 are filled before they are
      // copied because both loops ascend.
      if (j == 6) gp_substitution_matrix[i][6] = gp_substitution_matrix[i][1];
      if (i == 6) gp_substitution_matrix[6][j] = gp_substitution_matrix[1][j];
      if (i == 6 && j == 6) gp_substitution_matrix[6][6] = -SUBMATRIXTABLE[gp_matrix_preset][0];
    }
  }
  gp_cost_max_substitution_matrix = max;
}

void ComputeFractions() {
  // Dividing by a double keeps the fraction; integer division would turn 5 percent into 0.
  gp_alpha = gp_alpha_percent / 100.0;
  gp_mutations = gp_mutations_percent / 100.0;
  gp_indels = gp_indels_percent / 100.0;
}

namespace {
// Defaults are in place before main() runs, as for any static parameter set.
struct DefaultsAtStartup {
  // Initialisation order across source files is unspecified, so another file's static initialiser
  // may still see zeros here.
  DefaultsAtStartup() { ResetParameters(); }
} defaults_at_startup;
}  // namespace

// RunReverseJob asks this before re-scoring, while FinishForward re-scores without asking.
bool RescoresStrand(int strand) { return strand == 0 || gp_join || gp_one_to_one; }
