// Entropy filter of a job's MA list: drops every alignment whose query or
// subject side has a trinucleotide entropy below gp_entropy_min.
#ifndef QARN_SEEDS_FILTER_H
#define QARN_SEEDS_FILTER_H

struct MA;

int EntropyFilter_MAList(MA **first, MA **last, const char *query, const char *query_rc, const char *text,
                         const int *chunkstart);

#endif
