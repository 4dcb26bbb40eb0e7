// Partner-search crew of a strand job: with threads to spare, the partner
// searches of the job's scans (the last-hit table, the candidate window
// test and the key computation before them) run on a crew of threads, block
// by block of scan positions, ahead of the job's thread, which chains the
// hits of each block in order and hands off as before. A block's searches
// need only the hits of the rho positions before it (see
// SearchPartnersOfBlock), so the crew's answers are the scan's own and the
// output is that of one thread. The crew owns its threads, their
// workspaces and a ring of block buffers; its mutex guards the ring and the
// block counters: a member fills a taken block's buffer outside the lock
// and marks it ready under it, the job's thread reads a ready buffer until
// it releases it. While the block it needs is not ready, the job's thread
// searches blocks itself.
#ifndef QARN_DRIVER_SCAN_CREW_H
#define QARN_DRIVER_SCAN_CREW_H

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "assembly/assemble.h"
#include "driver/job.h"

struct ScanCrew;

struct ScanCrewMember {
  ScanCrew *crew = nullptr;
  FeatureAssemble workspace{};  // key streams and last-hit table of the searches
  double cpu_seconds = 0.0;   // the thread's CPU time, once it has ended
  bool started = false;
  pthread_t thread;
};

struct alignas(64) ScanCrewSlot {  // a cache line of its own: each is written by one thread at a time
  HitEvents found;    // the events of block `block` once ready
  int block = -1;
  bool ready = false;
};

struct ScanCrew {
  PartnerFeed feed;                      // what the job's scans call
  std::vector<ScanCrewMember> members;   // sized before any thread starts
  std::vector<ScanCrewSlot> slots;       // block b lives in slot b % size
  FeatureAssemble own{};                 // the workspace of the blocks the scan's thread searches itself
  std::mutex mutex;
  std::condition_variable wake;          // a block taken, ready or released, a scan begun or closed
  // ---- under mutex ----
  ScanShape shape{};
  bool scanning = false;                 // a scan is open
  int block_length = 0;
  int nb_blocks = 0;
  int next_block = 0;                    // the next block a member takes
  int released = 0;                      // blocks the scan is done with
  int busy = 0;                          // members searching a block
  bool closing = false;                  // the members end
  bool failed = false;                   // a member ended by FatalExit (throwing mode)
  int fatal_status = 0;
};

// Starts nb_threads members for job; from then on job's scans take their
// partner searches from the crew. Ends the run with status 1 when no thread
// can be created.
void StartScanCrew(ScanCrew *crew, FeatureAssemble *job, int nb_threads);
// In job's thread, once its scans are over: joins the members, adds their
// CPU time to job's chaining time and releases the crew; job searches its
// partners itself again.
void FinishScanCrew(ScanCrew *crew, FeatureAssemble *job);
// After a run ended early: stops and joins the members if they run and
// releases the crew.
void AbandonScanCrew(ScanCrew *crew);

#endif
