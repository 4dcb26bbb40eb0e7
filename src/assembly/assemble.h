// Seed assembly: scans the subject side position by position, looks each
// window's key up in the query side's key index, and chains the hits on
// nearby diagonals (within rho positions and delta diagonals) into tuples
// and tuple lists through the last-hit and tuple tables of the job's
// workspace. Complete lists are handed to tuple-list alignment every 8192
// positions and at the end. The key index is built once per search and
// only read while records are scanned.
#ifndef QARN_ASSEMBLY_ASSEMBLE_H
#define QARN_ASSEMBLY_ASSEMBLE_H

#include <cstdint>

struct FeatureAssemble;
struct QueryIndex;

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

// The pieces of a search, for callers that share one index between
// several workspaces.
// Builds the key index of every pattern over indexed[0 .. n) / releases it.
void BuildQueryIndex(QueryIndex *index, const char *indexed, int n);
void FreeQueryIndex(QueryIndex *index);
// Gives the job its seed-assembly workspace over index (tables, key
// streams, hit queue, empty tuple-list chain) with the diagonal offset and
// the first-tuple rule, and starts its chaining clock / stops the clock and
// releases the tables and streams (the MA list and the chain's empty head
// stay with the job).
void StartSeedWorkspace(FeatureAssemble *job, const QueryIndex *index, int offset, bool weighted_first);
void EndSeedWorkspace(FeatureAssemble *job);
// Scans one subject record (index chunk, letters record[0 .. n_r)) against
// query[0 .. q), whose key index the job's workspace holds, as an independent search (tables emptied
// first); before and text_size place it in the progress report.
void ScanRecord(FeatureAssemble *job, const char *query, int q, const char *record, int n_r, int chunk,
                int before, int text_size);

#endif
