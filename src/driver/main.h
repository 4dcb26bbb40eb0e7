// The search run: start-up, command line, setup, the two strand jobs (the
// forward one in a worker thread), the join, the sort and the reports. The
// run owns its two job records; the stage announcements shared by the jobs
// are reset at the start of every run.
#ifndef QARN_DRIVER_MAIN_H
#define QARN_DRIVER_MAIN_H

#include <pthread.h>

#include "driver/fatal.h"

struct FeatureAssemble;

// A thread running routine(job). A POSIX handle has no destructor, so a
// fatal error that ends the process while the thread runs, in either
// thread, keeps its exit status. In the throwing mode of Fatal, a run
// ended inside the worker is caught there and handed to the joining thread.
struct WorkerThread {
  pthread_t thread;
  FeatureAssemble *job;
  void (*routine)(FeatureAssemble *job);
  ThreadEnd end;     // a FatalExit of the routine (throwing mode)
};

// Starts routine(job) in a new thread (default attributes); returns 0, or
// the error number when no thread can be created.
int StartWorkerThread(WorkerThread *worker, FeatureAssemble *job, void (*routine)(FeatureAssemble *));
// Waits for the thread; a FatalExit caught in it is thrown again here.
void JoinWorkerThread(WorkerThread *worker);

// The whole program: returns the exit status of a complete run, or, when
// Fatal throws (SetFatalMode), the status of the run that ended early.
int qarn_main(int argc, char **argv);

// One query record's search as a client receives it: the sorted result
// list is gv_first_MA .. gv_last_MA, the statistics are in the parameter
// set, the counters and clocks in the two jobs.
struct SearchedRecord {
  int record;           // 0-based query record
  const char *query;    // its first letter
  int size;             // its length
  const char *reverse;  // its reverse complement, null when not searched
  const FeatureAssemble *jobs;  // [0] forward, [1] reverse complement
};

// A run for a program that drives the engine itself (the library) instead
// of reading files and writing reports: the command line gives only
// options; load puts the coded sets in place (gp_query .., gp_text ..,
// gp_nbfiles, gp_files) where the file arguments would be read, and take
// receives each query record's results where the reports would be written.
// The run is quiet.
struct SearchClient {
  void *context;
  void (*load)(void *context);
  void (*take)(void *context, const SearchedRecord &record);
};

// qarn_main for a client: the same run, with the client's input and output.
int RunSearchFor(int argc, char **argv, const SearchClient &client);

// Releases everything a run leaves in process-wide state (sequence sets
// and record tables, patterns, bit-count and shift tables, the result
// list, the -o stream, input files opened but not read) and restores
// every default parameter: the state of a fresh process, for programs
// that call qarn_main more than once.
void ResetProcessState();

#endif
