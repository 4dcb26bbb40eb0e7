// Seed assembly: scans the subject side position by position, looks each
// window's key up in the query side's key index, and chains the hits on
// nearby diagonals (within rho positions and delta diagonals) into tuples
// and tuple lists through the last-hit and tuple tables. Complete lists are
// handed to tuple-list alignment every 8192 positions and at the end.
#ifndef QARN_ASSEMBLY_ASSEMBLE_H
#define QARN_ASSEMBLY_ASSEMBLE_H

#include <cstdint>

struct FeatureAssemble;

extern int *deltashift;  // diagonal shifts 0, -1, +1, ..., -(delta+1), +(delta+1)

int initialise_deltashift();

// Partner candidates of a hit on diagonal d, when none is clamped, are the
// window slots j = 0 .. 2c - 1 holding diagonal d - c + j (c = delta + 1).
// The candidate index (the order of deltashift) of slot j:
int CandidateOfSlot(int j, int c);
// The slot of marked (a nonzero set of slots) whose candidate index is the
// smallest, from bit arithmetic; FirstMarkedSlotPlain walks the candidates
// in order instead (its reference; -1 when none is marked).
int FirstMarkedSlot(uint64_t marked, int c);
int FirstMarkedSlotPlain(uint64_t marked, int c);
int Assemble_Single(const char *seq, int n, FeatureAssemble *job);
int Assemble_SingleRev(const char *rc, const char *seq, int n, FeatureAssemble *job);
int MultiAssemble_Double(const char *query, int q, const char *text, int text_size, int nb_chunks,
                         char **chunkname, const int *chunksize, const int *chunkstart,
                         FeatureAssemble *job);

#endif
