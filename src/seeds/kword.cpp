#include "seeds/kword.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "driver/global_var.h"
#include "stats/util.h"

const char *const QARN_DEFAULT_SEED_0 = "#@_##_##_#__@_###";
const char *const QARN_DEFAULT_SEED_1 = "#_##@___##___#___#@#_#";

void InstallDefaultSeeds() {
  for (int i = 0; i < QARN_MAX_SEEDS; i++) {
    free(gp_motifs[i]);
    gp_motifs[i] = nullptr;
  }
  gp_motifs[0] = strdup(QARN_DEFAULT_SEED_0);
  gp_motifs[1] = strdup(QARN_DEFAULT_SEED_1);
  gp_nb_seeds = 2;
}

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
  gp_automata = table;
  return b;
}
