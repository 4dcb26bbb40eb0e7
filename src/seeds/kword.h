// Seed patterns and the per-pattern key index. A pattern over '#' (equal
// bases, 2 key bits), '@' (equal or transition, 1 bit) and '_' (free) maps
// each window of a coded sequence to a key; the index lists, for every
// key, the increasing window positions that carry it, with the flooding
// keys disabled. Also the bit-count table and trinucleotide entropy.
#ifndef QARN_SEEDS_KWORD_H
#define QARN_SEEDS_KWORD_H

extern const char *const QARN_DEFAULT_SEED_0;  // "#@_##_##_#__@_###"
extern const char *const QARN_DEFAULT_SEED_1;  // "#_##@___##___#___#@#_#"

// Installs the two default patterns as owned copies (gp_nb_seeds = 2).
void InstallDefaultSeeds();
// Weights, spans and the smallest span of the patterns in use; rewrites
// characters other than '#' and '@' to '_'.
int ComputeLength();
// Allocates gp_automata with 2^b bit counts; returns b.
int AutomataOverlaps(int b);

// Key of the window at pos under pattern p; 0 when it holds a code above 3.
int Key(const char *seq, int pos, int p);
// Builds the index of pattern p over seq[0..n): first (2^w + 1 run starts)
// and list (window positions grouped by key, -1 after the last).
int CreateKeyList(const char *seq, int n, int **first, int **list, int p);

// Entropy in bits of the distribution of words of length n in seq[start..start+length).
double Entropy(const char *seq, int start, int length, int n);

#endif
