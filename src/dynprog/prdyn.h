// Dynamic programming in costs (lower is better): X-drop extension of an
// alignment's ends over antidiagonals, ungapped and banded alignment of the
// stretch between two seed tuples, exact global rescoring and counting of
// an MA's stretches, and the text rendering of an MA in 80-column blocks.
// The extensions and the band work in the job's scratch table buffer01.
#ifndef QARN_DYNPROG_PRDYN_H
#define QARN_DYNPROG_PRDYN_H

#include <climits>

struct FeatureAssemble;
struct MA;

namespace prdyn {
constexpr int INF = 1056964608;  // cost of an unreachable state
}  // namespace prdyn

// ---- X-drop extension ----
int initialise_alignment(int size, FeatureAssemble *job);
int left_alignment_SG(const char *s1, int p1, int m1, const char *s2, int p2, int m2, int X, int *cost,
                      int *e1, int *e2, FeatureAssemble *job);
int right_alignment_SG(const char *s1, int p1, int m1, const char *s2, int p2, int m2, int X, int *cost,
                       int *e1, int *e2, FeatureAssemble *job);

// ---- inter-seed alignment ----
int alignment_SG_Strait(const char *s1, int p1, const char *s2, int p2, int n, FeatureAssemble *job);
// n1 and n2 are the lengths of s1 and s2 (the query record and the subject
// record): the band reaches up to gp_delta_stat letters beyond both ends of
// the regions, and a letter outside [0, n) is never read but costs INF.
// A negative position is always outside.
int alignment_SG_Border(const char *s1, int p1, int L1, const char *s2, int p2, int L2, int X,
                        FeatureAssemble *job, int n1 = INT_MAX, int n2 = INT_MAX);

// ---- rescoring and statistics ----
int alignment_SG_score(const char *s1, int p1, int L1, const char *s2, int p2, int L2, int *score);
int alignment_SG_stats(const char *s1, int p1, int L1, const char *s2, int p2, int L2, int *transindels,
                       int *stat1, int *stat2);
int alignment_SG_score_Strait(const char *s1, int p1, const char *s2, int p2, int n, int *score);
int alignment_SG_score_on_MA(const char *s1, const char *s2, MA *ma, int O);
int alignment_SG_stats_on_MA(const char *s1, const char *s2, MA *ma, int *transindels, int *stat1,
                             int *stat2, int O);
int alignment_score(const char *s1, const char *text, const int *chunkstart, MA *first, int O);
// The largest fall of the running score (from its best so far) along one
// best global alignment of s1[p1 .. p1+L1) with s2[p2 .. p2+L2): the
// alignment passes the X-drop rule of threshold X when it is at most X.
int alignment_SG_drop(const char *s1, int p1, int L1, const char *s2, int p2, int L2);

// ---- rendering (report stream) ----
namespace prdyn {
void push(char d1, int pos1, char op, char d2, int pos2);  // adds one column to the block
void flush();                                               // writes the block, if any, and clears it
int size_int(int n);                                        // characters of n in decimal
}  // namespace prdyn
int display_alignment_SG_noflush(int strand, const char *s1, int p1, int L1, const char *s2, int p2,
                                 int L2);
int display_alignment_SG_on_MA(const char *s1, const char *s2, MA *ma);

#endif
