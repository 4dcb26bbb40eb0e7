// Timings of the seed key index over a random sequence with the default
// patterns (the rolling build against a build that computes every key with
// Key), and of a stream of diagonal hash table operations shaped like seed
// assembly. Usage: bench_seeds [megabases] [hash operations in millions]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "assembly/hash.h"
#include "driver/global_var.h"
#include "seeds/kword.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The index computed with the plain Key in both passes, for comparison.
void PlainKeyList(const char *seq, int n, int **first, int **list, int p) {
  const size_t keys = size_t(1) << gp_seeds_bitweight[p];
  const int windows = n - gp_seeds_span[p] + 1;
  int *count = static_cast<int *>(calloc(keys + 1, sizeof(int)));
  int *run = static_cast<int *>(malloc((keys + 1) * sizeof(int)));
  for (int i = 0; i < windows; i++) count[Key(seq, i, p)]++;
  long long maxcount = 0;
  for (size_t k = 0; k < keys; k++) maxcount = count[k] > maxcount ? count[k] : maxcount;
  long long t = maxcount * 99 / 100, threshold = t <= 1999 ? 2000 : t;
  int start = 0;
  for (size_t k = 0; k <= keys; k++) {
    bool on = k != 0 && k + 1 < keys && count[k] > 0 && count[k] <= threshold;
    run[k] = start;
    int c = count[k];
    count[k] = on ? start : -1;
    if (on) start += c;
  }
  int *pos = static_cast<int *>(malloc((size_t(windows) + 1) * sizeof(int)));
  for (int i = start; i <= windows; i++) pos[i] = -1;
  for (int i = 0; i < windows; i++) {
    int k = Key(seq, i, p);
    if (count[k] >= 0) pos[count[k]++] = i;
  }
  free(count);
  *first = run;
  *list = pos;
}

template <typename Build>
double BestOf(int repeats, const std::vector<char> &seq, int p, Build build) {
  double best = 1e30;
  for (int r = 0; r < repeats; r++) {
    int *first = nullptr, *list = nullptr;
    auto t0 = std::chrono::steady_clock::now();
    build(seq.data(), int(seq.size()), &first, &list, p);
    double s = Seconds(t0);
    if (s < best) best = s;
    free(first);
    free(list);
  }
  return best;
}

void BenchIndex(int megabases) {
  std::mt19937 rng(1);
  std::vector<char> seq(size_t(megabases) * 1000000);
  for (char &c : seq) c = char(rng() % 4);
  printf("CreateKeyList over %d Mb random sequence (best of 5)\n", megabases);
  double rolling_total = 0, plain_total = 0;
  for (int p = 0; p < gp_nb_seeds; p++) {
    double rolling = BestOf(5, seq, p, CreateKeyList);
    double plain = BestOf(2, seq, p, PlainKeyList);
    rolling_total += rolling;
    plain_total += plain;
    printf("  pattern %d %-24s rolling %7.3f s   plain Key %7.3f s\n", p, gp_motifs[p], rolling, plain);
  }
  printf("  both patterns               rolling %7.3f s   plain Key %7.3f s\n", rolling_total, plain_total);
}

// Seed-assembly-like stream: hits mostly on a few active diagonal bands
// that drift with the scan, the rest scattered, so that the pool (16384)
// is exhausted and recycled all the time. Per hit: the last-hit table is
// purged and read with getHashValueMin and updated; one hit in four also
// touches the tuple table (exist, get, put; sometimes delete).
void BenchHash(int millions) {
  HashDiag last_hit = initHash(65536, 16384), tuples = initHash(65536, 16384);
  std::mt19937 rng(2);
  const long long hits = millions * 1000000LL;
  long long found = 0;
  int bands[8] = {0, 5000, 90000, 120000, 400000, 777777, 1000000, 1500000};
  auto t0 = std::chrono::steady_clock::now();
  for (long long h = 0; h < hits; h++) {
    int position = int(h / 4);
    unsigned r = rng();
    int d;
    if ((r & 3) != 0) {
      int b = (r >> 2) & 7;
      d = bands[b] + int((r >> 5) % 17) - 8;
      if (((r >> 10) & 1023) == 0) bands[b] += 1;  // slow drift
    } else {
      d = int((r >> 2) % 2000000);
    }
    intptr_t last = getHashValueMin(&last_hit, d, d - 8);
    if (last != -1 && position - last < 64) found++;
    putHashOneDiagValue(&last_hit, d, position);
    if ((r >> 20) % 4 == 0) {
      if (existHashDiag(&tuples, d) == 1) found += getHashValue(&tuples, d) & 1;
      if ((r >> 24) % 8 == 0)
        delHash(&tuples, d);
      else
        putHashOneDiagValue(&tuples, d, position);
    }
  }
  double s = Seconds(t0);
  printf("Diagonal hash stream: %lld hits, %.3f s, %.1f ns per hit (%lld near hits)\n", hits, s, 1e9 * s / hits,
         found);
  // Pool exhaustion alone: every insertion recycles.
  HashDiag full = initHash(65536, 16384);
  t0 = std::chrono::steady_clock::now();
  for (long long h = 0; h < hits; h++) putHashOneDiagValue(&full, int(h * 7), h);
  s = Seconds(t0);
  printf("Insertions into a full pool: %.1f ns each\n", 1e9 * s / hits);
  freeHash(&last_hit);
  freeHash(&tuples);
  freeHash(&full);
}

}  // namespace

int main(int argc, char **argv) {
  int megabases = argc > 1 ? atoi(argv[1]) : 10;
  int millions = argc > 2 ? atoi(argv[2]) : 20;
  ResetParameters();
  InstallDefaultSeeds();
  ComputeLength();
  BenchIndex(megabases);
  BenchHash(millions);
  return 0;
}
