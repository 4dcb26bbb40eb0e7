#include "seeds/kword.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/fatal.h"
#include "driver/global_var.h"
#include "stats/util.h"

const char *const QARN_DEFAULT_SEED_0 = "#@_##_##_#__@_###";
const char *const QARN_DEFAULT_SEED_1 = "#_##@___##___#___#@#_#";

char *CopySeedPattern(const char *start, size_t length) {
  char *copy = static_cast<char *>(malloc(length + 1));
  if (!copy) Fatal(1, "Error: The computer do not a memory\n");
  memcpy(copy, start, length);
  copy[length] = '\0';
  return copy;
}

void InstallDefaultSeeds() {
  for (int i = 0; i < QARN_MAX_SEEDS; i++) {
    free(gp_motifs[i]);
    gp_motifs[i] = nullptr;
  }
  gp_motifs[0] = CopySeedPattern(QARN_DEFAULT_SEED_0, strlen(QARN_DEFAULT_SEED_0));
  gp_motifs[1] = CopySeedPattern(QARN_DEFAULT_SEED_1, strlen(QARN_DEFAULT_SEED_1));
  gp_nb_seeds = 2;
}

static void BuildPatternKeyParts(int p);

int ComputeLength() {
  int span_min = INT_MAX;
  for (int p = 0; p < gp_nb_seeds; p++) {
    int weight = 0, span = 0;
    for (char *c = gp_motifs[p]; *c; c++) {
      if (*c == '#')
        weight += 2;
      else if (*c == '@')
        weight += 1;
      else
        *c = '_';
      span++;
    }
    gp_seeds_bitweight[p] = weight;
    gp_seeds_span[p] = span;
    BuildPatternKeyParts(p);
    if (span < span_min) span_min = span;
  }
  gp_seeds_span_min = span_min;
  return 0;
}

int AutomataOverlaps(int b) {
  size_t n = size_t(1) << b;
  int *table = CallocArray<int>(n, "gp_automata", "AutomataOverlaps");
  for (size_t x = 1; x < n; x++) {
    int bits = 0;
    for (size_t v = x; v; v &= v - 1) bits++;
    table[x] = bits;
  }
  free(gp_automata);  // a new table (tests, repeated runs) replaces the old one
  gp_automata = table;
  return b;
}

// Key bits are assembled in unsigned arithmetic; bits that would land at or
// above bit 32 (weights above 32, which the pattern set does not support)
// are dropped instead of shifted out of range.
static unsigned PlaceBits(unsigned bits, int cursor) { return cursor < 32 ? bits << cursor : 0u; }

int Key(const char *seq, int pos, int p) {
  const char *motif = gp_motifs[p];
  unsigned key = 0;
  int cursor = 0;
  for (int k = 0; motif[k]; k++) {
    unsigned c = static_cast<unsigned char>(seq[pos + k]);
    if (c > 3) return 0;
    if (motif[k] == '#') {
      key |= PlaceBits(c, cursor);
      cursor += 2;
    } else if (motif[k] == '@') {
      key |= PlaceBits(c & 1, cursor);
      cursor += 1;
    }
  }
  return static_cast<int>(key);
}

// Packed bytes of a window of span bases under the rolling computation; 0
// when the window does not fit one 64-bit word (the scan then uses Key).
static int PackedBytes(int span) { return (span >= 1 && span <= 32) ? (span + 3) / 4 : 0; }

// Fills part: for packed byte j (window bases 4j .. 4j+3) and each byte
// value, the key bits that those four bases place under the pattern.
static void BuildKeyParts(const char *motif, int span, unsigned part[8][256]) {
  int cursor_of[32];
  int cursor = 0;
  for (int k = 0; k < span; k++) {
    cursor_of[k] = cursor;
    cursor += motif[k] == '#' ? 2 : motif[k] == '@' ? 1 : 0;
  }
  for (int j = 0; j < PackedBytes(span); j++) {
    for (unsigned v = 0; v < 256; v++) {
      unsigned key = 0;
      for (int b = 0; b < 4 && 4 * j + b < span; b++) {
        int k = 4 * j + b;
        unsigned c = (v >> (2 * b)) & 3;
        if (motif[k] == '#')
          key |= PlaceBits(c, cursor_of[k]);
        else if (motif[k] == '@')
          key |= PlaceBits(c & 1, cursor_of[k]);
      }
      part[j][v] = key;
    }
  }
}

// Byte tables of the patterns in use, built by ComputeLength on the main
// thread before any search and only read afterwards; entry p is valid for
// the pattern text stored beside it.
static unsigned key_parts[QARN_MAX_SEEDS][8][256];
static char key_parts_motif[QARN_MAX_SEEDS][33];

static void BuildPatternKeyParts(int p) {
  const char *motif = gp_motifs[p];
  const size_t span = strlen(motif);
  key_parts_motif[p][0] = '\0';
  if (PackedBytes(static_cast<int>(span)) == 0) return;
  BuildKeyParts(motif, static_cast<int>(span), key_parts[p]);
  memcpy(key_parts_motif[p], motif, span + 1);
}

void KeyScanStart(KeyScan *s, const char *seq, int pos, int p) {
  const char *motif = gp_motifs[p];
  s->seq = seq;
  s->pattern = p;
  s->span = static_cast<int>(strlen(motif));
  s->next_pos = pos;
  s->bases = 0;
  s->ambiguous = 0;
  s->nb_bytes = PackedBytes(s->span);
  if (s->nb_bytes == 0) return;
  if (p < QARN_MAX_SEEDS && strcmp(key_parts_motif[p], motif) == 0) {
    s->part = key_parts[p];
  } else {
    BuildKeyParts(motif, s->span, s->own_part);
    s->part = s->own_part;
  }
  // Preload the first span - 1 bases; each KeyScanNext shifts in the last.
  int top = s->span - 1;
  for (int k = 0; k < top; k++) {
    unsigned c = static_cast<unsigned char>(seq[pos + k]);
    s->bases = (s->bases >> 2) | (static_cast<unsigned long long>(c & 3) << (2 * top));
    s->ambiguous = (s->ambiguous >> 1) | (static_cast<unsigned long long>(c > 3) << top);
  }
}

// Largest window count a key may have and stay enabled: t = maxcount *
// (100 - gp_t) / 100 truncated, at least 2000. The product is computed in
// 64 bits, so it cannot overflow for any sequence length.
static long long FrequencyThreshold(long long maxcount) {
  long long t = maxcount * (100 - static_cast<long long>(gp_t)) / 100;
  return t <= 1999 ? 2000 : t;
}

// Both passes compute keys kAhead windows in advance (ring buffer) so
// that the counting table and the list can be prefetched: the scattered
// accesses to these tables, not the keys, dominate the build. A prefetch
// is only a hint: the tables are written exactly as without it.
static const int kAhead = 64;          // ring size, a power of two
static const int kCountDistance = 32;  // windows between prefetch and use of a counter
static const int kListDistance = 12;   // windows between prefetch and use of a list entry

// Key of window i, after storing the key of window i + kAhead - 1 (if it
// exists) in the ring; window i's key was stored kAhead - 1 calls earlier
// (the first call fills the ring). Entries past the last window hold 0.
static inline int KeyAhead(KeyScan *scan, int *ring, int i, int windows) {
  if (i == 0)
    for (int j = 0; j < kAhead - 1; j++) ring[j] = j < windows ? KeyScanNext(scan) : 0;
  int j = i + kAhead - 1;
  ring[j & (kAhead - 1)] = j < windows ? KeyScanNext(scan) : 0;
  return ring[i & (kAhead - 1)];
}

int CreateKeyList(const char *seq, int n, int **first, int **list, int p) {
  // A wider pattern would need a table the system does not support; it is
  // reported as the failure to allocate that table instead of overflowing.
  if (gp_seeds_bitweight[p] > QARN_MAX_KEY_WEIGHT || gp_seeds_bitweight[p] < 0) AllocationError("first", "CreateKeyList");
  const size_t nb_keys = size_t(1) << gp_seeds_bitweight[p];
  const long long span = static_cast<long long>(strlen(gp_motifs[p]));
  const int windows = n - span + 1 > 0 ? static_cast<int>(n - span + 1) : 0;

  int *run = AllocLargeArray<int>(nb_keys + 1, "first", "CreateKeyList");
  int *count = AllocLargeArray<int>(nb_keys + 1, "count", "CreateKeyList");
  memset(count, 0, (nb_keys + 1) * sizeof(int));
  KeyScan scan;

  // First pass: window count of every key.
  if (windows > 0) {
    KeyScanStart(&scan, seq, 0, p);
    int ahead[kAhead];
    for (int i = 0; i < windows; i++) {
      int k = KeyAhead(&scan, ahead, i, windows);
      PrefetchWrite(&count[ahead[(i + kCountDistance) & (kAhead - 1)]]);
      count[k]++;
    }
  }
  long long maxcount = 0;
  for (size_t k = 0; k < nb_keys; k++)
    if (count[k] > maxcount) maxcount = count[k];
  const long long threshold = FrequencyThreshold(maxcount);

  // Run starts in increasing key order; keys 0 and K - 1, absent keys and
  // keys above the threshold get empty runs. count becomes the insertion
  // cursor of each enabled key, -1 for the others.
  int *positions = AllocLargeArray<int>(size_t(windows) + 1, "list", "CreateKeyList");
  int start = 0;
  for (size_t k = 0; k <= nb_keys; k++) {
    int c = count[k];
    bool enabled = k != 0 && k + 1 < nb_keys && c > 0 && c <= threshold;
    run[k] = start;
    count[k] = enabled ? start : -1;
    if (enabled) start += c;
  }
  for (int i = start; i <= windows; i++) positions[i] = -1;

  // Second pass: positions of the enabled keys, in increasing order.
  if (windows > 0) {
    KeyScanStart(&scan, seq, 0, p);
    int ahead[kAhead];
    for (int i = 0; i < windows; i++) {
      int k = KeyAhead(&scan, ahead, i, windows);
      // The cursor of a key met kListDistance windows ahead is already in
      // cache; fetch the list entry it points at.
      PrefetchWrite(&count[ahead[(i + kCountDistance) & (kAhead - 1)]]);
      int later = count[ahead[(i + kListDistance) & (kAhead - 1)]];
      if (later >= 0) PrefetchWrite(&positions[later]);
      int cursor = count[k];
      if (cursor >= 0) {
        positions[cursor] = i;
        count[k] = cursor + 1;
      }
    }
  }
  free(count);
  *first = run;
  *list = positions;
  return 0;
}

// Words up to this length are counted on the stack (4^5 = 1024 counters);
// longer ones in a table allocated per call.
static const int kStackWordLength = 5;

double Entropy(const char *seq, int start, int length, int n) {
  if (n < 1 || length < n) return 0.0;
  // 4^n counters must be addressable by a 32-bit word value.
  if (n > 15) AllocationError("freq", "Entropy");
  const unsigned nb_words = 1u << (2 * n);
  const unsigned word_mask = nb_words - 1;
  int stack_freq[1 << (2 * kStackWordLength)];
  int *freq = stack_freq;
  if (n > kStackWordLength)
    freq = CallocArray<int>(nb_words, "freq", "Entropy");
  else
    memset(freq, 0, nb_words * sizeof(int));

  // Codes are ORed in whole: an ambiguous code (4 and above) also sets bits
  // of the preceding letter, as the word value is defined.
  const char *s = seq + start;
  unsigned word = 0;
  for (int k = 0; k < n - 1; k++) word = ((word << 2) | static_cast<unsigned char>(s[k])) & word_mask;
  for (int k = n - 1; k < length; k++) {
    word = ((word << 2) | static_cast<unsigned char>(s[k])) & word_mask;
    freq[word]++;
  }

  const double total = length - n + 1;
  double h = 0.0;
  for (unsigned w = 0; w < nb_words; w++) {
    if (freq[w] == 0) continue;
    double f = freq[w] / total;
    h -= f * log(f);
  }
  if (freq != stack_freq) free(freq);
  return h / log(2.0);
}
