// Tuple-list alignment: at each hand-off, walks the job's chain of tuple
// lists, leaves the lists that can still grow, scores the complete ones
// heavy enough in seed weight (ungapped or banded between tuples, cut by
// the X-drop rule, extended at both ends) into MAs, and releases them.
#ifndef QARN_ASSEMBLY_ALIGN_H
#define QARN_ASSEMBLY_ALIGN_H

struct FeatureAssemble;
struct TupleList;

int AlignAndFree(const char *query, int query_size, const char *subject, int subject_size, int final_flag,
                 int chunk, FeatureAssemble *job);
int AlignTuples(TupleList *tl, const char *query, int query_size, const char *subject, int subject_size,
                int chunk, FeatureAssemble *job);

#endif
