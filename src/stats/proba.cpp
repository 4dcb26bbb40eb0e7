#include "stats/proba.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/fatal.h"
#include "driver/global_var.h"
#include "stats/util.h"

// ---------------------------------------------------------------------------
// Seed-chaining bounds
// ---------------------------------------------------------------------------

int statistical_bound_of_waiting_time2(double p, int w, double alpha) {
  if (w < 0) w = 0;
  if (w >= QARN_RHO_MAX) return -1;  // the first run alone ends after w + 1 terms
  const double f = dpow(p, w);
  const double q = (1.0 - p) * f;
  const int slots = w + 1;
  double *last_k_prob = AllocArray<double>(slots, "last_k_prob", "waiting_time_distrib_2");
  double cumulated = 0.0;  // S: probability that the run is completed by now
  double older = 0.0;      // T: probability that it was completed w + 1 or more terms ago
  int i = 0;
  while (cumulated < 1.0 - alpha) {
    if (i >= QARN_RHO_MAX) {  // the next term would make rho too large
      free(last_k_prob);
      return -1;
    }
    double term;
    if (i < w) {
      term = 0.0;
    } else if (i == w) {
      term = f;
    } else {
      older += last_k_prob[i % slots];
      term = q * (1.0 - older);
    }
    last_k_prob[i % slots] = term;
    cumulated += term;
    i++;
  }
  free(last_k_prob);
  return i;
}

namespace {

// A polynomial of the random walk; entries outside [lo, hi] are exact zeros.
struct Poly {
  double *c;
  int lo, hi;  // hi < lo when all entries are 0
};

// Shrinks [lo, hi] to the entries that are not exactly 0 (underflow makes
// the far tails vanish long before the array ends).
void TrimSupport(Poly &p) {
  while (p.lo <= p.hi && p.c[p.lo] == 0.0) p.lo++;
  while (p.hi >= p.lo && p.c[p.hi] == 0.0) p.hi--;
}

// out[k] = sum over j of a[k - j] * b[j], j increasing, for k < length.
// Terms with a factor outside the supports are exact zeros: skipping them
// leaves every sum bit for bit what the full sum from j = 0 gives.
void Multiply(const Poly &a, const Poly &b, Poly &out, int length) {
  if (out.lo <= out.hi) memset(out.c + out.lo, 0, sizeof(double) * (size_t)(out.hi - out.lo + 1));
  if (a.lo > a.hi || b.lo > b.hi) {
    out.lo = 0;
    out.hi = -1;
    return;
  }
  const long long top = (long long)a.hi + b.hi;
  out.lo = a.lo + b.lo;
  out.hi = top < length - 1 ? (int)top : length - 1;
  for (int k = out.lo; k <= out.hi; k++) {
    const int j_first = k - a.hi > b.lo ? k - a.hi : b.lo;
    const int j_last = k - a.lo < b.hi ? k - a.lo : b.hi;
    double sum = 0.0;
    for (int j = j_first; j <= j_last; j++) sum += a.c[k - j] * b.c[j];
    out.c[k] = sum;
  }
  TrimSupport(out);
}

}  // namespace

double *randomwalk_probability_of_pos3(double r, int n) {
  if (n < 0) n = 0;
  const int length = 2 * n + 1;
  const size_t room = length < 3 ? 3 : (size_t)length;  // the step needs three entries
  double *u_block = AllocArray<double>(room, "u", "randomwalk_probability_of_pos3");
  double *f_block = AllocArray<double>(room, "f", "randomwalk_probability_of_pos3");
  double *t_block = AllocArray<double>(room, "t", "randomwalk_probability_of_pos3");
  memset(u_block, 0, sizeof(double) * room);
  memset(f_block, 0, sizeof(double) * room);
  memset(t_block, 0, sizeof(double) * room);
  Poly u = {u_block, 0, 2}, f = {f_block, 0, 0}, t = {t_block, 0, -1};
  f.c[0] = 1.0;
  u.c[0] = r * 0.5;
  u.c[1] = 1.0 - r;
  u.c[2] = r * 0.5;
  TrimSupport(u);
  for (int m = n; m > 0; m >>= 1) {
    if (m & 1) {
      Multiply(u, f, t, length);
      Poly swap = f;
      f = t;
      t = swap;
    }
    if (m == 1) break;  // the last square would never be used
    Multiply(u, u, t, length);
    Poly swap = u;
    u = t;
    t = swap;
  }
  free(u.c);
  free(t.c);
  return f.c;
}

int statistical_bound_of_randomwalk2(double r, int n, double alpha) {
  if (n < 0) return -1;
  double *D = randomwalk_probability_of_pos3(r, n);
  double S = D[n];
  int d = 0;
  if (!(S >= 1.0 - alpha)) {
    while (d < n) {
      S = S + (D[n - d - 1] + D[n + d + 1]);
      d++;
      if (S >= 1.0 - alpha) break;
    }
  }
  free(D);
  return d;
}

// ---------------------------------------------------------------------------
// Score statistics
// ---------------------------------------------------------------------------

namespace {

enum { kLetterA, kLetterT, kLetterG, kLetterC };

unsigned QueryLetters() { return gp_nb_letter[0] + gp_nb_letter[1] + gp_nb_letter[2] + gp_nb_letter[3]; }
unsigned SubjectLetters() { return gp_nb_letter[4] + gp_nb_letter[5] + gp_nb_letter[6] + gp_nb_letter[7]; }

// Expected value of f(lambda) = sum of p_i e^(lambda s_i), in class order.
double MomentFunction(const double *probabilities, const int *scores, int count, double lambda) {
  double sum = 0.0;
  for (int i = 0; i < count; i++) sum += probabilities[i] * exp(lambda * scores[i]);
  return sum;
}

[[noreturn]] void RefuseLambda() {
  Fatal(1, "Lambda value cannot be computed (Please fix it with the -L option)\n");
}

}  // namespace

bool CompositionIsUndefined() { return QueryLetters() == 0 || SubjectLetters() == 0; }

void Warn_UndefinedComposition() {
  WriteWarning("\"computeProbability(): the query or the subject sequences hold no A, C, G or T, nothing to align\"");
}

int computeProbability(double **probabilities, int **scores, int *count) {
  int *score = AllocArray<int>(4, "score", "calculeProbabilite");
  double *probabilite = AllocArray<double>(4, "probabilite", "calculeProbabilite");
  score[0] = gp_cost_match;
  score[1] = gp_cost_mismatch;
  score[2] = gp_cost_transition;
  score[3] = gp_cost_other;
  if (CompositionIsUndefined()) {
    // No letter to draw pairs from: no class has a probability. computeLambda
    // refuses such a table instead of dividing by zero.
    for (int i = 0; i < 4; i++) probabilite[i] = 0.0;
  } else {
    const double nq = (double)QueryLetters();
    const double nt = (double)SubjectLetters();
    const unsigned *q = gp_nb_letter;
    const unsigned *t = gp_nb_letter + 4;
    double identical = 0.0;
    for (int x = kLetterA; x <= kLetterC; x++) identical += (q[x] / nq) * (t[x] / nt);
    double same_parity = 0.0;
    same_parity += (q[kLetterA] / nq) * (t[kLetterG] / nt);
    same_parity += (q[kLetterG] / nq) * (t[kLetterA] / nt);
    same_parity += (q[kLetterT] / nq) * (t[kLetterC] / nt);
    same_parity += (q[kLetterC] / nq) * (t[kLetterT] / nt);
    probabilite[0] = identical;
    probabilite[1] = same_parity;
    probabilite[2] = (1.0 - identical) - same_parity;
    probabilite[3] = 0.0;
  }
  *probabilities = probabilite;
  *scores = score;
  *count = 4;
  return 0;
}

double computeLambda(const double *probabilities, const int *scores, int count) {
  double expected = 0.0;
  for (int i = 0; i < count && i < 4; i++) expected += probabilities[i] * scores[i];
  if (expected > 0.0) RefuseLambda();
  // Without a positive score that can occur, f stays below 1 for every
  // lambda > 0: there is no root and the bracketing would never end.
  bool reachable_positive = false;
  for (int i = 0; i < count; i++)
    if (probabilities[i] > 0.0 && scores[i] > 0) reachable_positive = true;
  if (!reachable_positive) RefuseLambda();

  double a = 0.0, c = 1.0;
  while (MomentFunction(probabilities, scores, count, c) < 1.0) {
    a = c;
    c = 2.0 * c;
  }
  double mid = 0.0;
  while (c - a > 1e-10) {
    mid = a + (c - a) * 0.5;
    const double v = MomentFunction(probabilities, scores, count, mid);
    if (v == 1.0) break;
    if (v > 1.0)
      c = mid;
    else
      a = mid;
  }
  return mid;
}

double computeK(const double *probabilities, const int *scores, int count, double lambda) {
  long long lo = 0, hi = 0;
  for (int i = 0; i < count; i++) {
    if (scores[i] < lo) lo = scores[i];
    if (scores[i] > hi) hi = scores[i];
  }
  const long long cells = 20 * (hi - lo) + 21;  // 64-bit: scores may be far apart
  if (cells > 4194304) {
    Fatal(1, "Qarn:compute K is impossible because the numbers in -C option est too big\n");
  }
  const int N = (int)cells;
  const int Z = (int)(20 * -lo);  // index of the score sum 0
  double *pr = CallocArray<double>(N, "pr", "computeK");
  double *pr_new = CallocArray<double>(N, "pr_new", "computeK");
  pr[Z] = 1.0;

  double expected = 0.0;
  for (int i = 0; i < count; i++) expected += probabilities[i] * scores[i] * exp(lambda * scores[i]);
  const double E = lambda * expected;

  double T = 0.0;
  for (int k = 1; k <= 19; k++) {
    for (int j = 0; j < N; j++) {
      for (int i = 0; i < count; i++) {
        const long long target = (long long)j + scores[i];
        if (target >= 0 && target < N) pr_new[target] += pr[j] * probabilities[i];
      }
    }
    double *swap = pr;
    pr = pr_new;
    pr_new = swap;
    memset(pr_new, 0, sizeof(double) * (size_t)N);

    double S1 = 0.0;
    for (int j = 0; j < Z; j++) {
      const double weight = exp(lambda * (j - Z));
      if (weight > 1e17) {
        free(pr);
        free(pr_new);
        Fatal(1, "Qarn: compute K exp too big\n");
      }
      S1 += pr[j] * weight;
    }
    double S2 = 0.0;
    for (int j = Z; j < N; j++) S2 += pr[j];
    T = T + (S2 + S1) / k;
  }
  free(pr);
  free(pr_new);
  return (exp(-2.0 * T) / E) * lambda / (1.0 - exp(-lambda));
}

int MinScore(double K, double lambda, int m, int n, double E) {
  const double score = floor((1.0 / lambda) * (log((K * m) * n) - log(E)));
  // Undefined statistics (NaN) admit nothing; infinities and values out of
  // range saturate to the int bounds.
  if (std::isnan(score) || score >= (double)INT_MAX) return INT_MAX;
  if (score <= (double)INT_MIN) return INT_MIN;
  return (int)score;
}

double Evalue(double K, double lambda, int m, int n, int score) {
  return ((K * m) * n) * exp((-lambda) * score);
}

double BitScore(double K, double lambda, int score) { return (lambda * score - log(K)) / log(2.0); }

double P_mutation_bias(const int counts[3]) {
  const long long total = (long long)counts[0] + counts[1] + counts[2];
  double r = 1.0;
  for (long long i = 1; i <= total; i++) {
    r = r * (i / 3.0);
    if (std::isinf(r)) return r;  // every later step leaves +inf unchanged
  }
  for (int c = 0; c < 3; c++)
    for (int i = 1; i <= counts[c]; i++) r = r / i;
  return r;
}
