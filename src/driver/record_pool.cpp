#include "driver/record_pool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "assembly/assemble.h"
#include "assembly/tuple.h"
#include "driver/fatal.h"
#include "driver/global_var.h"
#include "driver/job.h"
#include "dynprog/prdyn.h"
#include "grouping/regroup.h"
#include "output/display.h"
#include "seeds/filter.h"

namespace {

struct Pool;

// One strand job's part of the pool: its query strand with the key index,
// and the progress its workers' reports ask for.
struct StrandShare {
  Pool *pool;
  FeatureAssemble *job;
  const char *indexed;           // query strand, job->query_size letters
  QueryIndex index;              // its key index, read by every worker
  int offset;                    // diagonal offset of the search
  std::atomic<int> dots_target;  // dot counter the reports so far call for
};

// What one worker did for one strand job, given to the job after the join.
struct WorkerShare {
  MA *first_MA = nullptr, *last_MA = nullptr;  // MAs of its records, in record order
  SearchCounters counters;
  double clock_chain = 0.0, clock_align = 0.0, clock_post = 0.0;
};

struct Worker {
  Pool *pool = nullptr;
  FeatureAssemble workspace;
  FeatureAssemble record_list;  // one record's MAs while they are post-processed
  WorkerShare shares[2];
  pthread_t thread;
  bool started = false;
  ThreadEnd end;         // a FatalExit of its tasks (throwing mode)
};

struct Pool {
  StrandShare strands[2];
  int nb_strands = 0;
  const char *text = nullptr;
  int text_size = 0;
  int nb_records = 0;
  std::vector<int> before;  // lengths of the records ahead of each record
  // Task t is record t % nb_records of strand t / nb_records; taken in order.
  long long nb_tasks = 0;
  std::atomic<long long> next_task{0};
  std::atomic<bool> stop{false};  // a worker failed: no new task is taken
  std::mutex mutex;               // guards running and the dot targets' rises
  std::condition_variable wake;   // a target rose or a worker finished
  int running = 0;                // workers started and not finished
};

// Progress report of a worker: raises the job's dot target and wakes the
// thread that writes the dots (at most 79 times per job).
void ReportProgress(FeatureAssemble *workspace, int done, int total) {
  StrandShare &share = *static_cast<StrandShare *>(workspace->progress_context);
  const int target = ProgressDotsTarget(done, total);
  if (target <= share.dots_target.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> lock(share.pool->mutex);
  if (target > share.dots_target.load(std::memory_order_relaxed)) {
    share.dots_target.store(target, std::memory_order_relaxed);
    share.pool->wake.notify_one();
  }
}

// Points the worker's workspace at strand job k: its inputs, index and
// progress; the tables and streams were allocated by the pool.
void OpenStrand(Worker &w, int k) {
  StrandShare &share = w.pool->strands[k];
  FeatureAssemble &ws = w.workspace;
  const FeatureAssemble &job = *share.job;
  ws.query = job.query;
  ws.query_size = job.query_size;
  ws.text_chunkname = job.text_chunkname;
  ws.nb_text_chunks = job.nb_text_chunks;
  ws.text_chunksize = job.text_chunksize;
  ws.text_chunkstart = job.text_chunkstart;
  ws.strand = job.strand;
  ws.on_progress = ReportProgress;
  ws.progress_context = &share;
  ws.index = &share.index;
  ws.diagonal_offset = share.offset;
  StartStageClock(&ws);
}

// Moves the strand's results into the worker's share.
void CloseStrand(Worker &w, int k) {
  FeatureAssemble &ws = w.workspace;
  LapStageClock(&ws, &ws.clock_chain);
  WorkerShare &share = w.shares[k];
  share.first_MA = ws.first_MA;
  share.last_MA = ws.last_MA;
  share.counters = ws;
  share.clock_chain = ws.clock_chain;
  share.clock_align = ws.clock_align;
  share.clock_post = ws.clock_post;
  ws.first_MA = ws.last_MA = nullptr;
  static_cast<SearchCounters &>(ws) = SearchCounters();
  ws.clock_chain = ws.clock_align = ws.clock_post = 0.0;
}

// The post-processing of one record's MAs (those after before in the
// workspace's list), as the job would do it on its whole list: each step
// works MA by MA or on the run of one record at a time, so doing it record
// by record changes nothing. The entropy filter, the grouping sweep and
// the rescoring of the strands that get it.
void PostProcessRecord(Worker &w, int k, MA *before) {
  FeatureAssemble &ws = w.workspace;
  MA *first = before ? before->next : ws.first_MA;
  if (!first) return;
  LapStageClock(&ws, &ws.clock_chain);
  FeatureAssemble &record = w.record_list;
  InitFeatureAssemble(&record);
  MAList{ws.first_MA, ws.last_MA}.CutAfter(before, &record.first_MA, &record.last_MA);
  const StrandShare &share = w.pool->strands[k];
  const char *reverse = ws.strand == 1 ? share.indexed : nullptr;
  EntropyFilter_MAList(&record.first_MA, &record.last_MA, ws.query, reverse, w.pool->text, ws.text_chunkstart);
  if (record.first_MA) grouping::main_multi_regroup(record.first_MA, &record);
  if (RescoresStrand(ws.strand))
    alignment_score(reverse ? reverse : ws.query, w.pool->text, ws.text_chunkstart, record.first_MA, 0);
  MAList{ws.first_MA, ws.last_MA}.Splice({record.first_MA, record.last_MA});
  ws += record;  // the post-processing counters: the record's others are zero
  LapStageClock(&ws, &ws.clock_post);
}

void RunTasks(Worker &w) {
  Pool &pool = *w.pool;
  int open = -1;  // strand the workspace is open for
  while (!pool.stop.load(std::memory_order_relaxed)) {
    const long long t = pool.next_task.fetch_add(1);
    if (t >= pool.nb_tasks) break;
    const int k = int(t / pool.nb_records), r = int(t % pool.nb_records);
    if (k != open) {
      if (open >= 0) CloseStrand(w, open);
      OpenStrand(w, k);
      open = k;
    }
    const StrandShare &share = pool.strands[k];
    FeatureAssemble &ws = w.workspace;
    MA *before = ws.last_MA;
    ScanRecord(&ws, share.indexed, ws.query_size, pool.text + ws.text_chunkstart[r], ws.text_chunksize[r], r,
               pool.before[r], pool.text_size);
    PostProcessRecord(w, k, before);
  }
  if (open >= 0) CloseStrand(w, open);
}

void *RunWorker(void *arg) {
  Worker &w = *static_cast<Worker *>(arg);
  if (!w.end.Run([&w] { RunTasks(w); })) w.pool->stop = true;
  std::lock_guard<std::mutex> lock(w.pool->mutex);
  w.pool->running--;
  w.pool->wake.notify_one();
  return nullptr;
}

// Writes the dots of every job as their targets rise, until no worker runs.
void WriteDotsWhileRunning(Pool &pool) {
  std::unique_lock<std::mutex> lock(pool.mutex);
  auto behind = [&pool] {
    for (int k = 0; k < pool.nb_strands; k++)
      if (pool.strands[k].dots_target.load(std::memory_order_relaxed) > pool.strands[k].job->progress_dots)
        return true;
    return false;
  };
  for (;;) {
    pool.wake.wait(lock, [&] { return pool.running == 0 || behind(); });
    int targets[2];
    for (int k = 0; k < pool.nb_strands; k++) targets[k] = pool.strands[k].dots_target.load();
    const bool finished = pool.running == 0;
    lock.unlock();
    for (int k = 0; k < pool.nb_strands; k++) WriteProgressDots(pool.strands[k].job, targets[k]);
    if (finished) return;
    lock.lock();
  }
}

// Strand k's MA lists of all workers joined in record order. Each worker's
// list holds its records in increasing order, each record's MAs together in
// the order they were made.
void JoinRecordLists(std::vector<Worker> &workers, int k, MA **first, MA **last) {
  std::vector<MA *> heads;
  for (Worker &w : workers) heads.push_back(w.shares[k].first_MA);
  *first = *last = nullptr;
  MAList joined{*first, *last};
  for (;;) {
    int next = -1;
    for (int w = 0; w < int(heads.size()); w++)
      if (heads[w] && (next < 0 || heads[w]->chunk < heads[next]->chunk)) next = w;
    if (next < 0) break;
    MA *run_first = heads[next], *run_last = run_first;
    while (run_last->next && run_last->next->chunk == run_first->chunk) run_last = run_last->next;
    heads[next] = run_last->next;
    joined.Append(run_first, run_last);
  }
  for (Worker &w : workers) w.shares[k].first_MA = w.shares[k].last_MA = nullptr;
}

// Sums of the workers' counters and clocks, added to each job.
void HandResults(Pool &pool, std::vector<Worker> &workers) {
  for (int k = 0; k < pool.nb_strands; k++) {
    FeatureAssemble &job = *pool.strands[k].job;
    for (const Worker &w : workers) {
      const WorkerShare &share = w.shares[k];
      job += share.counters;
      job.clock_chain += share.clock_chain;
      job.clock_align += share.clock_align;
      job.clock_post += share.clock_post;
    }
    JoinRecordLists(workers, k, &job.first_MA, &job.last_MA);
    WriteProgressDots(&job, pool.strands[k].dots_target.load());
  }
}

// Releases what the workers own and made (their MA lists are empty after
// a complete run), and the key indexes.
void ReleasePool(Pool &pool, std::vector<Worker> &workers) {
  for (Worker &w : workers) {
    FeatureAssemble &ws = w.workspace;
    FreeMAList(ws.first_MA);
    ws.first_MA = ws.last_MA = nullptr;
    FreeMAList(w.record_list.first_MA);  // a record ended early while post-processed
    w.record_list.first_MA = w.record_list.last_MA = nullptr;
    for (WorkerShare &share : w.shares) {
      FreeMAList(share.first_MA);
      share.first_MA = share.last_MA = nullptr;
    }
    if (ws.keys) EndSeedWorkspace(&ws);  // its chaining clock is not read again
    FreeJobWorkspace(&ws);
  }
  for (int k = 0; k < pool.nb_strands; k++) FreeQueryIndex(&pool.strands[k].index);
}

void SetUpStrands(Pool &pool, FeatureAssemble *const jobs[], const char *const indexed[], int nb_jobs) {
  for (int k = 0; k < nb_jobs; k++) {
    StrandShare &share = pool.strands[k];
    share.pool = &pool;
    share.job = jobs[k];
    share.indexed = indexed[k];
    share.offset = jobs[k]->query_size - gp_seeds_span_min + 1;
    share.dots_target = jobs[k]->progress_dots;
    share.index = QueryIndex{};
    pool.nb_strands = k + 1;
    BuildQueryIndex(&share.index, indexed[k], jobs[k]->query_size);
  }
}

void SetUpRecords(Pool &pool, const FeatureAssemble &job) {
  pool.nb_records = job.nb_text_chunks;
  pool.before.resize(size_t(pool.nb_records));
  int before = 0;
  for (int r = 0; r < pool.nb_records; r++) {
    pool.before[size_t(r)] = before;
    before += job.text_chunksize[r];
  }
  pool.nb_tasks = (long long)pool.nb_strands * pool.nb_records;
}

// Every workspace is allocated here, before any worker starts, so that
// memory refused at this point is reported once, by this thread.
void SetUpWorkers(Pool &pool, std::vector<Worker> &workers, int scratch_entries) {
  for (Worker &w : workers) {
    w.pool = &pool;
    InitFeatureAssemble(&w.workspace);
    InitFeatureAssemble(&w.record_list);
  }
  for (Worker &w : workers) {
    initialise_alignment(scratch_entries, &w.workspace);
    StartSeedWorkspace(&w.workspace, &pool.strands[0].index, pool.strands[0].offset, false);
  }
}

// Starts the workers; false when a thread cannot be created (the ones
// started then take no task).
bool StartWorkers(Pool &pool, std::vector<Worker> &workers) {
  for (Worker &w : workers) {
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (pthread_create(&w.thread, nullptr, RunWorker, &w) != 0) {
      pool.stop = true;
      return false;
    }
    w.started = true;
    pool.running++;
  }
  return true;
}

// Waits for every started worker; returns the end of the first one that
// failed (an end that has not failed when none did).
ThreadEnd JoinWorkers(std::vector<Worker> &workers) {
  ThreadEnd first;
  for (Worker &w : workers) {
    if (w.started) pthread_join(w.thread, nullptr);
    if (w.end.failed && !first.failed) first = w.end;
  }
  return first;
}

}  // namespace

void SearchRecordsInPool(FeatureAssemble *const jobs[], const char *const indexed[], int nb_jobs,
                         int nb_workers, int scratch_entries, const char *text, int text_size) {
  Pool pool;
  pool.text = text;
  pool.text_size = text_size;
  std::vector<Worker> workers;
  try {
    SetUpStrands(pool, jobs, indexed, nb_jobs);
    SetUpRecords(pool, *jobs[0]);
    workers.resize(size_t(std::min<long long>(nb_workers, pool.nb_tasks)));
    SetUpWorkers(pool, workers, scratch_entries);
  } catch (const FatalExit &) {
    ReleasePool(pool, workers);
    throw;
  }
  const bool started = StartWorkers(pool, workers);
  WriteDotsWhileRunning(pool);
  const ThreadEnd end = JoinWorkers(workers);
  if (started && !end.failed) HandResults(pool, workers);
  ReleasePool(pool, workers);
  if (!started) RefuseThread();
  end.Rethrow();
}
