#include "driver/job.h"

#include <cstdlib>
#include <ctime>

#include "assembly/tuple.h"

void InitFeatureAssemble(FeatureAssemble *job) {
  *job = FeatureAssemble{};
  job->progress_dots = 1;
}

void RestartFeatureAssemble(FeatureAssemble *job) {
  int *buffer = job->buffer01;
  const long long entries = job->scratch_entries;
  TupleList *head = job->first_tl;
  InitFeatureAssemble(job);
  job->buffer01 = buffer;
  job->scratch_entries = entries;
  job->first_tl = job->last_tl = head;
}

void FreeJobWorkspace(FeatureAssemble *job) {
  // After the final hand-off the chain holds its empty head only. A scan
  // that ended early may have left its tuple pool, and lists of it behind
  // the head: they go with the pool.
  if (job->tuple_pool) {
    FreeTuplePool(job->tuple_pool);
    free(job->tuple_pool);
    job->tuple_pool = nullptr;
    if (job->first_tl) job->first_tl->next = nullptr;
  }
  for (TupleList *tl = job->first_tl; tl;) {
    TupleList *next = tl->next;
    free(tl);
    tl = next;
  }
  job->first_tl = job->last_tl = nullptr;
  free(job->buffer01);
  job->buffer01 = nullptr;
  job->scratch_entries = 0;
}

double ThreadCpuSeconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void StartStageClock(FeatureAssemble *job) { job->clock_mark = ThreadCpuSeconds(); }

void LapStageClock(FeatureAssemble *job, double *stage) {
  const double now = ThreadCpuSeconds();
  *stage += now - job->clock_mark;
  job->clock_mark = now;
}
