// Tuple-list alignment: at each hand-off, walks the job's chain of tuple
// lists, leaves the lists that can still grow, scores the complete ones
// heavy enough in seed weight (ungapped or banded between tuples, cut by
// the X-drop rule, extended at both ends) into MAs, and releases them.
#ifndef QARN_ASSEMBLY_ALIGN_H
#define QARN_ASSEMBLY_ALIGN_H

#include <cstdint>

struct FeatureAssemble;
struct TupleList;
struct HashDiag;

int AlignTuples(TupleList *tl, const char *query, int query_size, const char *subject, int subject_size,
                int chunk, FeatureAssemble *job);

// Value of a tuple-table entry whose tuple has left its list (a null tuple
// reference): seed assembly treats it as absent.
constexpr intptr_t kStaleTuple = 0;

// The hand-off of seed assembly: aligns the job's complete tuple lists heavy
// enough in seed weight (or, when the job has hand_over set, gives each list
// that would be aligned to it instead) and releases them, every list with
// final_flag. Before a complete list is aligned and
// released, every entry of tuple_table that names one of its tuples gets
// the value kStaleTuple in place. The entry keeps its pool element and its
// place in the recycling order, exactly as if it still named the tuple, so
// which diagonals the full pool forgets does not depend on hand-offs.
// tuple_table may be null (no table to keep in step).
int AlignAndFreeTable(const char *query, int query_size, const char *subject, int subject_size,
                      int final_flag, int chunk, FeatureAssemble *job, HashDiag *tuple_table);

// Seed weight f of a list: a tuple on the reference diagonal (initially the
// first tuple's) adds its bitweight to f; a tuple on another diagonal raises
// f to at least its own bitweight and becomes the reference.
int SeedWeight(const TupleList *tl);

#endif
