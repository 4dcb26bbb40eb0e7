// X-drop extension of an alignment's ends and the inter-seed alignment
// (ungapped sums and the banded gapped stretch), all in costs, all inside
// the job's scratch table buffer01.
#include "dynprog/prdyn.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver/job.h"
#include "dynprog/prdyn_internal.h"
#include "stats/util.h"

using prdyn::CappedAdd;
using prdyn::Cost;
using prdyn::INF;

namespace {

#if defined(__SSE2__)
// Four 32-bit lanes at once: the minimum, and CappedAdd (no sum of two
// values up to INF overflows, see CappedAdd).
inline __m128i Min4(__m128i a, __m128i b) {
  const __m128i a_less = _mm_cmplt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(a_less, a), _mm_andnot_si128(a_less, b));
}
inline __m128i CappedAdd4(__m128i a, __m128i b, __m128i inf) { return Min4(_mm_add_epi32(a, b), inf); }
inline __m128i Load4(const int *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
#endif

// Antidiagonal X-drop extension. Letter x (>= 1) of the first sequence is
// s1[p1 - x] to the left, s1[p1 + x - 1] to the right; likewise for s2.
// Four rolling arrays of n + 1 entries indexed by x: gap states of even and
// odd antidiagonals, then pair states of even and odd antidiagonals. Each
// antidiagonal is visited with x decreasing, so that index x - 1 of the
// current parity still holds antidiagonal k - 2 when cell x reads it.
// The cells of an antidiagonal depend only on the two before it: with SSE2
// they are computed four at a time (groups x - 3 .. x, going down), each
// lane keeping its own least cost and the smallest x that has it; the
// scalar loop handles the cells above the groups and is the whole loop
// when kVector is false (the reference of the tests).
template <bool kLeft, bool kVector>
void XdropExtend(const char *s1, int p1, int m1, const char *s2, int p2, int m2, int X, int *cost, int *e1,
                 int *e2, const FeatureAssemble *job) {
  *cost = 0;
  *e1 = p1;
  *e2 = p2;
  if (!job || !job->buffer01) return;
  long long n = std::min(m1, m2);
  n = std::min(n, job->scratch_entries / 4 - 1);
  if (n <= 0) return;
  int *buffer = job->buffer01;
  const int open = prdyn::GapOpen(), ext = prdyn::GapExtend();
  const long long stride = n + 1;
  int *gap[2] = {buffer, buffer + stride};
  int *pair[2] = {buffer + 2 * stride, buffer + 3 * stride};
  for (long long x = 0; x < n; x++) gap[0][x] = gap[1][x] = pair[0][x] = pair[1][x] = INF;
  pair[0][0] = 0;
  // a1[x] / a2[y] address letter x / y in both directions.
  const char *a1 = kLeft ? s1 + p1 : s1 + p1 - 1;
  const char *a2 = kLeft ? s2 + p2 : s2 + p2 - 1;
  const int dir = kLeft ? -1 : 1;
  // A private copy of the matrix: stores into the scratch table cannot
  // alias it, so the compiler keeps it out of the reload path.
  int matrix[16][16];
  memcpy(matrix, gp_substitution_matrix, sizeof matrix);

  int best = 0, previous = INF, drop = 0;
  for (int k = 1; k <= n; k++) {
    int *g = gap[k & 1], *m = pair[k & 1];  // antidiagonal k, holding k - 2 before
    const int *g1 = gap[(k - 1) & 1], *m1p = pair[(k - 1) & 1];
    // Border cells first: (k, 0) and (0, k) have no pair state and one
    // gap neighbour each; then the inner cells with x decreasing.
    const int g_top = std::min(CappedAdd(open, m1p[k - 1]), CappedAdd(ext, g1[k - 1]));
    const int g_bottom = std::min(CappedAdd(open, m1p[0]), CappedAdd(ext, g1[0]));
    int low = INF, low_x = 0;
    int x = k - 1;
#if defined(__SSE2__)
    const int vector_cells = kVector ? (k - 1) / 4 * 4 : 0;  // cells 1 .. vector_cells
#else
    const int vector_cells = 0;
#endif
    for (; x > vector_cells; x--) {
      const int m_prev = std::min(m1p[x], m1p[x - 1]), g_prev = std::min(g1[x], g1[x - 1]);
      const int c = matrix[a1[dir * x] & 15][a2[dir * (k - x)] & 15];
      const int m_new = CappedAdd(c, std::min(m[x - 1], g[x - 1]));
      g[x] = std::min(CappedAdd(open, m_prev), CappedAdd(ext, g_prev));
      m[x] = m_new;
      if (m_new <= low) low = m_new, low_x = x;  // x decreasing: the smallest x wins ties
    }
#if defined(__SSE2__)
    if (x >= 4) {
      const __m128i inf = _mm_set1_epi32(INF), vopen = _mm_set1_epi32(open), vext = _mm_set1_epi32(ext);
      const __m128i four = _mm_set1_epi32(4);
      __m128i lane_low = inf, lane_x = _mm_setzero_si128();
      __m128i xs = _mm_setr_epi32(x - 3, x - 2, x - 1, x);
      for (; x >= 4; x -= 4) {
        const int b = x - 3;  // lanes b .. x
        const __m128i m_prev = Min4(Load4(m1p + b), Load4(m1p + b - 1));
        const __m128i g_prev = Min4(Load4(g1 + b), Load4(g1 + b - 1));
        const __m128i c = _mm_setr_epi32(matrix[a1[dir * b] & 15][a2[dir * (k - b)] & 15],
                                         matrix[a1[dir * (b + 1)] & 15][a2[dir * (k - b - 1)] & 15],
                                         matrix[a1[dir * (b + 2)] & 15][a2[dir * (k - b - 2)] & 15],
                                         matrix[a1[dir * (b + 3)] & 15][a2[dir * (k - b - 3)] & 15]);
        const __m128i m_new = CappedAdd4(c, Min4(Load4(m + b - 1), Load4(g + b - 1)), inf);
        const __m128i g_new = Min4(CappedAdd4(vopen, m_prev, inf), CappedAdd4(vext, g_prev, inf));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(g + b), g_new);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(m + b), m_new);
        // Going down, a lane's later cell wins a tie (m_new <= lane_low).
        const __m128i take = _mm_andnot_si128(_mm_cmpgt_epi32(m_new, lane_low), _mm_set1_epi32(-1));
        lane_low = _mm_or_si128(_mm_and_si128(take, m_new), _mm_andnot_si128(take, lane_low));
        lane_x = _mm_or_si128(_mm_and_si128(take, xs), _mm_andnot_si128(take, lane_x));
        xs = _mm_sub_epi32(xs, four);
      }
      int lows[4], xs_of_low[4];
      _mm_storeu_si128(reinterpret_cast<__m128i *>(lows), lane_low);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(xs_of_low), lane_x);
      // Every lane's x lies below the scalar cells' x.
      for (int lane = 0; lane < 4; lane++)
        if (lows[lane] < low || (lows[lane] == low && (low_x == 0 || xs_of_low[lane] < low_x)))
          low = lows[lane], low_x = xs_of_low[lane];
    }
#endif
    g[k] = g_top;
    m[k] = INF;
    g[0] = g_bottom;
    m[0] = INF;
    if ((k & 1) == 0) drop = std::min(previous, low);
    if (drop >= X) break;
    if (low < best) {
      best = low;
      *cost = low;
      *e1 = p1 + dir * low_x;
      *e2 = p2 + dir * (k - low_x);
    }
    previous = low;
  }
}

// Letters of the band alignment: the row sequence (shorter region) and the
// band sequence, with bounds; a letter outside its record costs INF.
struct BandLetters {
  const char *rows, *band;
  long long r0, b0, nr, nb;
  bool rows_first;  // the row sequence is s1

  int CellCost(int j, int k, int D) const {
    const long long r = r0 + j, b = b0 + j + k - D;
    if (r < 0 || r >= nr || b < 0 || b >= nb) return INF;
    return rows_first ? Cost(rows[r], band[b]) : Cost(band[b], rows[r]);
  }
};

}  // namespace

int initialise_alignment(int size, FeatureAssemble *job) {
  const long long entries = std::max(size, 0) + 1LL;
  job->buffer01 = AllocArray<int>(size_t(entries), "feature->buffer01", "initialise_aligment");
  job->scratch_entries = entries;
  return 0;
}

int left_alignment_SG(const char *s1, int p1, int m1, const char *s2, int p2, int m2, int X, int *cost, int *e1,
                      int *e2, FeatureAssemble *job) {
  XdropExtend<true, true>(s1, p1, m1, s2, p2, m2, X, cost, e1, e2, job);
  return 0;
}

int right_alignment_SG(const char *s1, int p1, int m1, const char *s2, int p2, int m2, int X, int *cost,
                       int *e1, int *e2, FeatureAssemble *job) {
  XdropExtend<false, true>(s1, p1, m1, s2, p2, m2, X, cost, e1, e2, job);
  return 0;
}

void prdyn::XdropExtendPlain(bool left, const char *s1, int p1, int m1, const char *s2, int p2, int m2, int X,
                             int *cost, int *e1, int *e2, const FeatureAssemble *job) {
  if (left)
    XdropExtend<true, false>(s1, p1, m1, s2, p2, m2, X, cost, e1, e2, job);
  else
    XdropExtend<false, false>(s1, p1, m1, s2, p2, m2, X, cost, e1, e2, job);
}

int alignment_SG_Strait(const char *s1, int p1, const char *s2, int p2, int n, FeatureAssemble *) {
  int sum = 0;
  for (int i = 1; i < n; i++) sum += Cost(s1[p1 + i], s2[p2 + i]);
  return sum;
}

int alignment_SG_Border(const char *s1, int p1, int L1, const char *s2, int p2, int L2, int X,
                        FeatureAssemble *job, int n1, int n2) {
  const int give_up = X < INT_MAX ? X + 1 : X;
  const int D = gp_delta_stat;
  // Without a band half-width the end slot D + d lies outside the band.
  if (D <= 0 || !job || !job->buffer01) return give_up;
  L1 = std::max(L1, 1);  // a region never holds fewer than its anchor
  L2 = std::max(L2, 1);
  const bool rows_first = L1 < L2;
  const int Ls = std::min(L1, L2);
  const long long d = std::abs((long long)L2 - L1);
  const long long W0_wide = 2LL * D + d;
  if (4 * W0_wide > job->scratch_entries) return give_up;
  const int W0 = int(W0_wide), end_slot = D + int(d);
  const int open = prdyn::GapOpen(), ext = prdyn::GapExtend();

  int *buffer = job->buffer01;
  int *R[2] = {buffer, buffer + W0};
  int *G[2] = {buffer + 2 * W0, buffer + 3 * W0};
  // Row 0 in both parities: slots that an odd row never writes keep their
  // row-0 value, which the centre rule of later rows may read.
  for (int k = 0; k < W0; k++) {
    const long long v = std::min<long long>(open + (long long)ext * std::abs(k - D), INF);
    R[0][k] = R[1][k] = G[0][k] = G[1][k] = int(v);
  }
  R[0][D] = G[0][D] = R[1][D] = G[1][D] = 0;

  const BandLetters letters = rows_first ? BandLetters{s1, s2, p1, p2, n1, n2, true}
                                         : BandLetters{s2, s1, p2, p1, n2, n1, false};
  auto at = [W0](const int *row, int k) { return k >= 0 && k < W0 ? row[k] : INF; };
  int lo = 0, W = W0;
  for (int j = 1; j < Ls; j++) {
    const int *pR = R[(j - 1) & 1], *pG = G[(j - 1) & 1];
    int *cR = R[j & 1], *cG = G[j & 1];
    for (int k = lo; k < W; k++) cR[k] = CappedAdd(letters.CellCost(j, k, D), std::min(pR[k], pG[k]));
    while (cR[lo] > X && lo + 1 < W) lo++;
    while (W - 1 > 0 && cR[W - 1] > X) W--;
    if (W - 1 < lo) return give_up;
    cG[D] = std::min(CappedAdd(open, std::min(at(pR, D - 1), at(pR, D + 1))),
                     CappedAdd(ext, std::min(at(pG, D - 1), at(pG, D + 1))));
    for (int k = D; k > lo; k--)
      cG[k - 1] = std::min(CappedAdd(open, std::min(pR[k - 1], cR[k])), CappedAdd(ext, std::min(pG[k - 1], cG[k])));
    for (int k = D; k < W; k++)
      cG[k] = std::min(CappedAdd(open, std::min(pR[k], cR[k - 1])), CappedAdd(ext, std::min(pG[k], cG[k - 1])));
  }
  // An end slot the edges have closed past holds a value of an earlier row,
  // not the cost of a path through every letter: the band ran out for it.
  if (Ls > 1 && (end_slot < lo || end_slot >= W)) return give_up;
  return at(R[(Ls - 1) & 1], end_slot);
}
