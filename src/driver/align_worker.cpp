#include "driver/align_worker.h"

#include <cstdlib>

#include "assembly/align.h"
#include "assembly/tuple.h"
#include "driver/fatal.h"
#include "driver/global_var.h"
#include "dynprog/prdyn.h"
#include "stats/util.h"

namespace {

constexpr size_t kBatch = 64;         // copies queued at once
constexpr size_t kMaxQueued = 16384;  // copies waiting before the scan waits for room

// A heap copy of the list's tuples, in order, for a thread that does not
// own the scan's workspace.
TupleList *CopyList(const TupleList *list) {
  TupleList *copy = AllocArray<TupleList>(1, "tl", "CreateTupleList");
  copy->next = nullptr;
  Tuple **link = &copy->tuples;
  for (const Tuple *t = list->tuples; t; t = t->next) {
    Tuple *c = AllocArray<Tuple>(1, "t", "CreateTuple");
    *c = *t;
    *link = c;
    link = &c->next;
  }
  *link = nullptr;
  return copy;
}

void ReleaseList(TupleList *list) {
  for (Tuple *t = list->tuples; t;) {
    Tuple *next = t->next;
    free(t);
    t = next;
  }
  free(list);
}

void ReleaseLists(std::vector<HandedList> &lists) {
  for (HandedList &h : lists) ReleaseList(h.list);
  lists.clear();
}

// Moves the filled copies to the queue, waiting while it is full; false
// when the worker has failed (nothing is queued then).
bool Flush(AlignWorker &w) {
  std::unique_lock<std::mutex> lock(w.mutex);
  w.wake.wait(lock, [&w] { return w.queue.size() < kMaxQueued || w.failed; });
  if (w.failed) return false;
  w.queue.insert(w.queue.end(), w.filling.begin(), w.filling.end());
  w.filling.clear();
  w.wake.notify_all();
  return true;
}

// The job's hand_over: a copy of the list joins the filling batch.
void HandOver(FeatureAssemble *job, const TupleList *list, const char *query, int query_size,
              const char *subject, int subject_size, int chunk) {
  AlignWorker &w = *static_cast<AlignWorker *>(job->hand_over_context);
  w.filling.push_back(
      HandedList{CopyList(list), query, query_size, subject, subject_size, chunk, job->diagonal_offset});
  if (w.filling.size() >= kBatch && !Flush(w)) w.end.Rethrow();
}

// Aligns the queued copies in order until the queue is closed and empty.
void AlignQueued(AlignWorker &w) {
  std::vector<HandedList> taken;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(w.mutex);
      w.wake.wait(lock, [&w] { return !w.queue.empty() || w.closing; });
      if (w.queue.empty()) return;
      taken.swap(w.queue);
      w.wake.notify_all();
    }
    for (HandedList &h : taken) {
      w.record.diagonal_offset = h.diagonal_offset;
      AlignTuples(h.list, h.query, h.query_size, h.subject, h.subject_size, h.chunk, &w.record);
      ReleaseList(h.list);
      h.list = nullptr;
    }
    taken.clear();
  }
}

void *RunAlignWorker(void *arg) {
  AlignWorker &w = *static_cast<AlignWorker *>(arg);
  StartStageClock(&w.record);
  ThreadEnd end;
  if (!end.Run([&w] { AlignQueued(w); })) {
    // The scan's thread waits on the queue: it learns of the end there.
    std::lock_guard<std::mutex> lock(w.mutex);
    w.failed = true;
    w.end = end;
    w.wake.notify_all();
  }
  LapStageClock(&w.record, &w.record.clock_align);
  return nullptr;
}

// Closes the queue and joins the thread.
void Join(AlignWorker &w) {
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.closing = true;
    w.wake.notify_all();
  }
  pthread_join(w.thread, nullptr);
  w.running = false;
}

// Releases the worker's record and every copy it still holds.
void Release(AlignWorker &w) {
  ReleaseLists(w.filling);
  ReleaseLists(w.queue);
  FreeMAList(w.record.first_MA);
  w.record.first_MA = w.record.last_MA = nullptr;
  FreeJobWorkspace(&w.record);
}

}  // namespace

void StartAlignWorker(AlignWorker *worker, FeatureAssemble *job, int scratch_entries) {
  AlignWorker &w = *worker;
  InitFeatureAssemble(&w.record);
  w.record.strand = job->strand;
  w.closing = w.failed = false;
  w.end = ThreadEnd();
  initialise_alignment(scratch_entries, &w.record);
  if (pthread_create(&w.thread, nullptr, RunAlignWorker, &w) != 0) {
    FreeJobWorkspace(&w.record);
    RefuseThread();
  }
  w.running = true;
  job->hand_over = HandOver;
  job->hand_over_context = &w;
}

void FinishAlignWorker(AlignWorker *worker, FeatureAssemble *job) {
  AlignWorker &w = *worker;
  job->hand_over = nullptr;
  job->hand_over_context = nullptr;
  Flush(w);
  Join(w);
  if (w.failed) {
    const ThreadEnd end = w.end;
    Release(w);
    end.Rethrow();
  }
  MAList{job->first_MA, job->last_MA}.Splice({w.record.first_MA, w.record.last_MA});
  job->clock_align += w.record.clock_align;
  Release(w);
}

void AbandonAlignWorker(AlignWorker *worker) {
  AlignWorker &w = *worker;
  if (!w.running) return;
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    ReleaseLists(w.queue);  // the worker aligns nothing more
  }
  Join(w);
  Release(w);
}
