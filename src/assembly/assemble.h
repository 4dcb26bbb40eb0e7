// Seed assembly: scans the subject side position by position, looks each
// window's key up in the query side's key index, and chains the hits on
// nearby diagonals (within rho positions and delta diagonals) into tuples
// and tuple lists through the last-hit and tuple tables of the job's
// workspace. Complete lists are handed to tuple-list alignment every 8192
// positions and at the end. The key index is built once per search and
// only read while records are scanned.
#ifndef QARN_ASSEMBLY_ASSEMBLE_H
#define QARN_ASSEMBLY_ASSEMBLE_H

#include <cstddef>
#include <cstdint>

struct FeatureAssemble;
struct QueryIndex;

// The seed hits of one block of scan positions with the outcome of their
// partner searches, in scan order, compactly: most hits have no partner
// and need only their diagonal. Hit k is on diagonal hits[k].d; its
// position is hits[k].at, or -1 - hits[k].at when it has a partner, whose
// pattern, diagonal and last hit are the next entry of partners.
struct SearchedHit {
  int d;
  int at;
};
struct PartnerOfHit {
  int p, u, v;
};
struct HitEvents {
  SearchedHit *hits = nullptr;
  PartnerOfHit *partners = nullptr;
  size_t count = 0, nb_partners = 0;
  size_t capacity = 0, partner_capacity = 0;
};
void GrowHitEvents(HitEvents *found);     // doubles the room of hits (allocation error when refused)
void GrowPartnerEvents(HitEvents *found);  // and of partners
void FreeHitEvents(HitEvents *found);

// What makes the hits of a scan: the scanned letters, its windows, the rule
// that pairs a window with the indexed side's key occurrences, the
// diagonal offset and the indexed side's key index.
enum class HitRule { kTwoSequences, kSelfForward, kSelfReverse };
struct ScanShape {
  const char *scanned;
  int n;
  int windows;
  HitRule rule;
  int offset;
  const QueryIndex *index;
};

// The partner searches of a scan done ahead, on other threads: a job with a
// feed (FeatureAssemble::partner_feed) only chains the hits of each block,
// in order. start hands the feed the scan and returns the block length in
// windows (block b: windows b x length ..); take waits for block b's
// events, release gives them back; finish ends the scan's searches (also
// after a scan ended early). take throws again what ended a search early.
// build_index builds the key index of the search (BuildQueryIndex), its
// patterns side by side.
struct PartnerFeed {
  void *context;
  void (*build_index)(void *context, QueryIndex *index, const char *indexed, int n);
  int (*start)(void *context, const ScanShape *shape);
  const HitEvents *(*take)(void *context, int block);
  void (*release)(void *context, int block);
  void (*finish)(void *context);
};

// For a thread that searches partners: its workspace (key streams and a
// last-hit table in a job record of its own) and the search of windows
// start .. end - 1 of the scan into found, exactly as the scan itself
// would search them.
void StartPartnerWorkspace(FeatureAssemble *w);
void EndPartnerWorkspace(FeatureAssemble *w);
void SearchPartnersOfBlock(FeatureAssemble *w, const ScanShape &shape, int start, int end, HitEvents *found);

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
// The key index of pattern p alone (the patterns' indexes are independent).
void BuildPatternIndex(QueryIndex *index, const char *indexed, int n, int p);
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
