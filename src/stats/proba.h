// Statistics of the search: the seed-chaining bounds rho (waiting time for
// a run of matching positions) and delta (spread of a random walk of
// indels), and the Karlin-Altschul score statistics (lambda, K, minimal
// score, E-value, bit score) with the codon-position bias of mutations.
// Sums are accumulated in fixed orders: they decide the last digits of
// lambda and K. The refusals (no root for lambda, scores too far apart for
// K, an exponential out of range) end the run with status 1. A rho too
// large for the search is returned as -1 for the driver to refuse.
#ifndef QARN_STATS_PROBA_H
#define QARN_STATS_PROBA_H

#include "driver/global_var.h"

// Largest rho the search can use: an X-drop extension over n antidiagonals
// takes 4 x (n + 1) entries of the job's scratch table of QARN_SCRATCH_SIZE + 1.
constexpr int QARN_RHO_MAX = QARN_SCRATCH_SIZE / 4 - 1;  // 2097151

// (The 2 and 3 ending these names are inherited version numbers.)
// rho: the number of positions within which a run of w consecutive matching
// positions (each matching with probability p) has occurred with
// probability at least 1 - alpha.
// Returns rho, or -1 when rho would exceed QARN_RHO_MAX (the loop stops
// there instead of running for as long as a very high mutation rate needs).
int statistical_bound_of_waiting_time2(double p, int w, double alpha);
// Distribution of a random walk's position after n steps of indel rate r:
// 2n + 1 entries, entry k for a net displacement of k - n; the caller frees it.
double *randomwalk_probability_of_pos3(double r, int n);
// delta: the smallest displacement that such a walk over n steps stays
// within with probability at least 1 - alpha (at most n).
int statistical_bound_of_randomwalk2(double r, int n, double alpha);

// True when the query or the subject set holds no A, C, G or T (gp_nb_letter):
// the score probabilities are then undefined and nothing can be aligned.
bool CompositionIsUndefined();
// Writes the one-line warning for that case on standard error.
void Warn_UndefinedComposition();

int computeProbability(double **probabilities, int **scores, int *count);
double computeLambda(const double *probabilities, const int *scores, int count);
double computeK(const double *probabilities, const int *scores, int count, double lambda);
int MinScore(double K, double lambda, int m, int n, double E);
double Evalue(double K, double lambda, int m, int n, int score);
double BitScore(double K, double lambda, int score);
double P_mutation_bias(const int counts[3]);

#endif
