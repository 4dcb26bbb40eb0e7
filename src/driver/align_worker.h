// Alignment worker of a strand job: with a thread to spare, the tuple lists
// the job's scan completes are aligned by a second thread while the scan
// goes on. At each hand-off the scan gives every list heavy enough a copy
// of it, in chain order (the list itself is released by the scan, into the
// scan's own workspace), and the worker aligns the copies in that order
// with a job record of its own (scratch table, MA list, alignment clock).
// Aligning a complete list reads nothing the scan changes afterwards, so
// the MA list the worker gives back is the one the scan would have made.
// The worker owns its thread, its record and the queue of copies; the
// scan's thread alone fills the queue, the worker's thread alone empties it.
#ifndef QARN_DRIVER_ALIGN_WORKER_H
#define QARN_DRIVER_ALIGN_WORKER_H

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "driver/fatal.h"
#include "driver/job.h"

struct TupleList;

// A list to align, with what AlignTuples needs beside it.
struct HandedList {
  TupleList *list;  // heap copy, released by the worker
  const char *query;
  int query_size;
  const char *subject;
  int subject_size;
  int chunk;
  int diagonal_offset;
};

struct AlignWorker {
  FeatureAssemble record;            // the worker's job record: strand, scratch, MA list, clock
  std::vector<HandedList> filling;   // copies not yet queued (the scan's thread only)
  std::vector<HandedList> queue;     // copies waiting for the worker (under mutex)
  std::mutex mutex;
  std::condition_variable wake;      // work queued, room freed, closing or a failure
  bool closing = false;              // no more lists will come (under mutex)
  bool failed = false;               // the worker ended by an exception (throwing mode)
  ThreadEnd end;                     // how, for the thread that joins it
  bool running = false;              // thread started and not joined
  pthread_t thread;
};

// Starts the worker for job, with a scratch table of scratch_entries: from
// then on job's hand-offs give it their lists. Ends the run with status 1
// when no thread can be created.
void StartAlignWorker(AlignWorker *worker, FeatureAssemble *job, int scratch_entries);
// In job's thread, once its scan is over: waits until every list handed
// over is aligned, joins the thread, appends the worker's MAs to job's list
// and adds its alignment time; job aligns its lists itself again. In the
// throwing mode a FatalExit of the worker is thrown here again.
void FinishAlignWorker(AlignWorker *worker, FeatureAssemble *job);
// After a run ended early: stops and joins the worker if it runs and
// releases what it holds.
void AbandonAlignWorker(AlignWorker *worker);

#endif
