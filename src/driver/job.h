// A strand job (the inherited name FeatureAssemble): one search of one
// query strand against every subject record, with the workspace it owns
// while it runs (seed-assembly tables and key streams, the chain of tuple
// lists, the scratch table of the dynamic programming, its MA list, its
// counters and stage clocks). The driver creates one record per searched
// strand and passes it to the code that works for the job; nothing of a
// job lives in process-wide state. The query key index is only pointed to:
// it is read-only while records are scanned, so several workspaces may
// share one. The parameter set stays process-wide and read-only.
#ifndef QARN_DRIVER_JOB_H
#define QARN_DRIVER_JOB_H

#include <cstdint>

#include "assembly/hash.h"
#include "driver/global_var.h"
#include "seeds/kword.h"

struct TupleList;
struct MA;
struct TuplePool;
struct PartnerFeed;

constexpr int QARN_KEYS_AHEAD = 16;  // keys computed ahead of the scan (power of two)
constexpr int QARN_HITS_AHEAD = 8;   // seed hits queued ahead of their handling (power of two)

// Key index of the indexed (query) side, per pattern: run starts by key
// (2^weight + 1 entries) and the window positions grouped by key.
struct QueryIndex {
  int *first[QARN_MAX_SEEDS];
  int *list[QARN_MAX_SEEDS];
  uint64_t *present[QARN_MAX_SEEDS];  // bit k set when key k has a run; null: not used
};

// Keys of the scanned windows of one pattern, computed QARN_KEYS_AHEAD
// windows ahead so that their index entries can be fetched before use.
struct KeyStream {
  KeyScan scan;
  int windows;                // windows of the pattern in the scanned sequence
  int ring[QARN_KEYS_AHEAD];  // slot j & (QARN_KEYS_AHEAD - 1): key of window j, -1 for one without a run
};

// A seed hit waiting for its turn: scan position, diagonal, pattern and the
// clamping range of its shifted candidate diagonals.
struct PendingHit {
  int i, d, p, lo, hi;
};

// FeatureAssemble (inherited name): the record of one strand job.
// Its counters (nb_seeds, ...) are its SearchCounters base, summed with +=.
struct FeatureAssemble : SearchCounters {
  // ---- inputs, set by the driver before the job starts ----
  char *query;                          // first letter of the selected query record
  int query_size;                       // length of the selected query record
  char **text_chunkname;                // subject record names
  int nb_text_chunks;                   // subject records
  int *text_chunksize;                  // subject record lengths
  int *text_chunkstart;                 // subject record starts
  int strand;                           // 0 forward, 1 reverse complement
  // Progress report at each hand-off (done of total scan positions); null: none.
  void (*on_progress)(FeatureAssemble *job, int done, int total);
  void *progress_context;               // what on_progress reports to, its own business
  // When set, each complete tuple list heavy enough to be aligned is handed
  // to it at the hand-off, in chain order, instead of being aligned by the
  // job's own thread; the list is released right after the call (the
  // callee aligns a copy of it). Null: the job aligns its lists itself.
  void (*hand_over)(FeatureAssemble *job, const TupleList *list, const char *query, int query_size,
                    const char *subject, int subject_size, int chunk);
  void *hand_over_context;              // what hand_over gives the lists to
  // When set, the partner searches of the scan's seed hits run ahead on
  // other threads and the job's thread only chains the hits (assembly/assemble).
  PartnerFeed *partner_feed;

  // ---- seed assembly ----
  const QueryIndex *index;              // key index of the indexed side, read-only
  HashDiag last_hit;                    // diagonal -> scan position of its last hit
  HashDiag tuple_table;                 // diagonal -> most recent Tuple created on it, or kStaleTuple
  KeyStream *keys;                      // keys of the scanned side, one stream per pattern
  bool weighted_first;                  // forward single-sequence rule for a list's first tuple
  PendingHit pending[QARN_HITS_AHEAD];  // hits queued in scan order, oldest at pending_head
  unsigned pending_head, pending_tail;  // queue counters, taken modulo QARN_HITS_AHEAD
  int diagonal_offset;                  // offset added to diagonals during assembly
  int i_current;                        // current scan position
  TupleList *first_tl;                  // fixed empty head of the tuple-list chain
  TupleList *last_tl;                   // last tuple list of the chain
  TuplePool *tuple_pool;                // the scan's tuples and tuple lists; null: heap records

  // ---- dynamic programming ----
  int *buffer01;                        // scratch table of the extensions and the band
  long long scratch_entries;            // entries of buffer01 (0 when there is none)

  // ---- results ----
  MA *first_MA;                         // first MA of the job's list
  MA *last_MA;                          // last MA of the job's list
  // the job's counters: its SearchCounters base (nb_seeds ..)

  // ---- stage clocks: CPU time of the job's own thread, seconds ----
  double clock_chain;                   // seed assembly (scan and chaining)
  double clock_align;                   // tuple-list alignment
  double clock_post;                    // filtering and grouping
  double clock_mark;                    // thread CPU time when the running stage was last read
  int progress_dots;                    // progress dots printed so far, plus one
};

// Resets every field of the record (no workspace, no list, zero counters
// and clocks, one dot counted).
void InitFeatureAssemble(FeatureAssemble *job);

// The same for the next search of a job, keeping its workspace (scratch
// table and the empty head of the tuple-list chain).
void RestartFeatureAssemble(FeatureAssemble *job);

// Releases the job's scratch table, the head of its tuple-list chain and a
// tuple pool that a scan ending early left behind.
void FreeJobWorkspace(FeatureAssemble *job);

// CPU time consumed so far by the calling thread, in seconds.
double ThreadCpuSeconds();

// Starts timing a stage: the clock mark becomes the thread's CPU time now.
void StartStageClock(FeatureAssemble *job);
// Adds the thread CPU time since the clock mark to *stage and moves the
// mark to now: the stage that was running ends, the next one begins.
void LapStageClock(FeatureAssemble *job, double *stage);

#endif
