// Statistics of the search: the seed-chaining bounds rho (waiting time for
// a run of matching positions) and delta (spread of a random walk of
// indels), and the Karlin-Altschul score statistics (lambda, K, minimal
// score, E-value, bit score) with the codon-position bias of mutations.
#ifndef QARN_STATS_PROBA_H
#define QARN_STATS_PROBA_H

int statistical_bound_of_waiting_time2(double p, int w, double alpha);
double *randomwalk_probability_of_pos3(double r, int n);
int statistical_bound_of_randomwalk2(double r, int n, double alpha);

int computeProbability(double **probabilities, int **scores, int *count);
double computeLambda(const double *probabilities, const int *scores, int count);
double computeK(const double *probabilities, const int *scores, int count, double lambda);
int MinScore(double K, double lambda, int m, int n, double E);
double Evalue(double K, double lambda, int m, int n, int score);
double BitScore(double K, double lambda, int score);
double P_mutation_bias(const int counts[3]);

#endif
