// Seed patterns and the per-pattern key index. A pattern over '#' (equal
// bases, 2 key bits), '@' (equal or transition, 1 bit) and '_' (free) maps
// each window of a coded sequence to a key; the index lists, for every
// key, the increasing window positions that carry it, with the flooding
// keys disabled. Also the bit-count table and trinucleotide entropy.
#ifndef QARN_SEEDS_KWORD_H
#define QARN_SEEDS_KWORD_H

#include <cstddef>

extern const char *const QARN_DEFAULT_SEED_0;  // "#@_##_##_#__@_###"
extern const char *const QARN_DEFAULT_SEED_1;  // "#_##@___##___#___#@#_#"

// An owned copy of length characters of a pattern text; when memory runs
// out it writes "Error: The computer do not a memory" and exits with 1.
char *CopySeedPattern(const char *start, size_t length);
// Installs the two default patterns as owned copies (gp_nb_seeds = 2).
void InstallDefaultSeeds();
// Measures the patterns (the inherited name says "length"): weights, spans
// and the smallest span of the patterns in use; rewrites
// characters other than '#' and '@' to '_'.
int ComputeLength();
// Allocates gp_automata with 2^b bit counts; returns b.
int AutomataOverlaps(int b);

// Key of the window at pos under pattern p; 0 when it holds a code above 3.
int Key(const char *seq, int pos, int p);
// Rolling key computation over consecutive windows, giving exactly the keys
// of Key: the window's bases are packed two bits each into one word (base k
// at bits 2k), and the key bits of each packed byte come from a table built
// from the pattern. Patterns longer than 32 bases fall back to Key.
// ComputeLength builds the byte tables of every pattern once, so that
// starting a scan (once per scanned record) costs no table construction; a
// pattern text changed since then gets a table of the scan's own. A started
// scan may point into itself: do not copy it.
struct KeyScan {
  const char *seq;             // coded sequence
  int pattern;                 // pattern index
  int span;                    // bases per window
  int next_pos;                // start of the window the next KeyScanNext returns
  int nb_bytes;                // packed bytes carrying pattern positions; 0: use Key
  unsigned long long bases;    // 2-bit codes of the window, base k at bits 2k..2k+1
  unsigned long long ambiguous;  // bit k set when base k has a code above 3
  const unsigned (*part)[256];   // key bits contributed by each packed byte value
  unsigned own_part[8][256];     // part's storage when the pattern has no built table
};

// Prepares s to return the keys of windows pos, pos + 1, ... of pattern p;
// reads the bases pos .. pos + span - 2.
void KeyScanStart(KeyScan *s, const char *seq, int pos, int p);

// Key of the next window; reads its last base only (the caller guarantees
// the window lies inside the sequence).
inline int KeyScanNext(KeyScan *s) {
  int pos = s->next_pos++;
  if (s->nb_bytes == 0) return Key(s->seq, pos, s->pattern);
  unsigned c = static_cast<unsigned char>(s->seq[pos + s->span - 1]);
  int top = s->span - 1;
  s->bases = (s->bases >> 2) | (static_cast<unsigned long long>(c & 3) << (2 * top));
  s->ambiguous = (s->ambiguous >> 1) | (static_cast<unsigned long long>(c > 3) << top);
  if (s->ambiguous) return 0;
  unsigned key = 0;
  unsigned long long b = s->bases;
  for (int j = 0; j < s->nb_bytes; j++, b >>= 8) key |= s->part[j][b & 255];
  return static_cast<int>(key);
}

// Builds the index of pattern p over seq[0..n): first (2^w + 1 run starts)
// and list (window positions grouped by key, -1 after the last).
int CreateKeyList(const char *seq, int n, int **first, int **list, int p);

// Entropy in bits of the distribution of words of length n in seq[start..start+length).
double Entropy(const char *seq, int start, int length, int n);

#endif
