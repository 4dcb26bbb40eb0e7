// Seed assembly: scans the subject side position by position, looks each
// window's key up in the query side's key index, and chains the hits on
// nearby diagonals (within rho positions and delta diagonals) into tuples
// and tuple lists through the last-hit and tuple tables. Complete lists are
// handed to tuple-list alignment every 8192 positions and at the end.
#ifndef QARN_ASSEMBLY_ASSEMBLE_H
#define QARN_ASSEMBLY_ASSEMBLE_H

struct FeatureAssemble;

extern int *deltashift;  // diagonal shifts 0, -1, +1, ..., -(delta+1), +(delta+1)

int initialise_deltashift();
int Assemble_Single(const char *seq, int n, FeatureAssemble *job);
int Assemble_SingleRev(const char *rc, const char *seq, int n, FeatureAssemble *job);
int MultiAssemble_Double(const char *query, int q, const char *text, int text_size, int nb_chunks,
                         char **chunkname, const int *chunksize, const int *chunkstart,
                         FeatureAssemble *job);

#endif
