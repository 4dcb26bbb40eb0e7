// Grouping sweep: merges alignments of a job's list that continue one
// another, in passes over windows of growing size, with an AVL tree of
// diagonals, queues ordered by subject end and ranked link tables.
#ifndef QARN_GROUPING_REGROUP_H
#define QARN_GROUPING_REGROUP_H

struct FeatureAssemble;
struct MA;

int main_multi_regroup(MA *first, FeatureAssemble *job);

#endif
