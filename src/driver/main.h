// The search run: start-up, command line, setup, the two strand jobs (the
// forward one in a worker thread), the join, the sort and the reports. Owns
// the two job records and the four stage counters with their mutexes.
#ifndef QARN_DRIVER_MAIN_H
#define QARN_DRIVER_MAIN_H

#include <pthread.h>

struct Tuple;
struct TupleList;
struct MA;

// Per-strand job record; feature_assemble[0] forward, [1] reverse.
struct FeatureAssemble {
  char *query;                          // 1 first letter of the selected query record
  int nb_query_chunks;                  // 2 query records
  int query_size;                       // 3 length of the selected query record
  char **text_chunkname;                // 4 subject record names
  int nb_text_chunks;                   // 5 subject records
  int *text_chunksize;                  // 6 subject record lengths
  int *text_chunkstart;                 // 7 subject record starts
  int strand;                           // 8 0 forward, 1 reverse complement
  int diagonal_offset;                  // 9 offset added to diagonals during assembly
  TupleList *first_tl;                  // 10 fixed empty head of the tuple-list chain
  TupleList *last_tl;                   // 11 last tuple list of the chain
  MA *first_MA;                         // 12 first MA of the job's list
  MA *last_MA;                          // 13 last MA of the job's list
  int i_current;                        // 14 current scan position
  pthread_t thread;                     // 15 worker thread of the forward job
  double clock_chain;                   // 16 chaining time, clock ticks
  double clock_align;                   // 17 alignment time, clock ticks
  double clock_post;                    // 18 filtering and grouping time, ticks
  long long nb_seeds;                   // 19 seed hits recorded
  long long nb_chains_tested;           // 20 tuple lists handed to alignment
  long long nb_chains_built;            // 21 tuple lists created
  long long nb_postprocessed_grouping_tests;  // 22 candidate pairs examined
  long long nb_postprocessed_ma;        // 23 MAs entered into the sweep passes
  long long nb_postprocessed_grouping_links;  // 24 mutually best pairs found
  int *buffer01;                        // 25 dynamic-programming scratch table
  int progress_dots;                    // 26 progress dots printed so far
};

extern FeatureAssemble feature_assemble[2];

// Sets the initial state of a job record (clocks, dots, list, counters).
void InitFeatureAssemble(FeatureAssemble *job);

// Runs routine(job) in a new thread (default attributes) held in
// job->thread; returns 0, or the error number when no thread can be
// created. A POSIX handle has no destructor, so a fatal error that ends the
// process while the thread runs, in either thread, keeps its exit status.
int StartWorkerThread(FeatureAssemble *job, void (*routine)(FeatureAssemble *));
// Waits for the thread started by StartWorkerThread.
void JoinWorkerThread(FeatureAssemble *job);

// The whole program: returns the exit status of a complete run.
int qarn_main(int argc, char **argv);

#endif
