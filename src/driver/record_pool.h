// Record-parallel seed assembly: with more threads than the two strand
// jobs, the records of a multi-record subject are searched by a pool of
// worker threads. Each record is an independent search (the diagonal
// tables are emptied before it, no tuple list outlives it, MAs are only
// appended), so the MA lists of the records joined in record order are
// exactly the list a scan of the records one after another gives its
// strand job. The key index of each strand's query is built once and only
// read; each worker owns its workspace (diagonal tables, key streams,
// tuple-list chain, hit queue, scratch table) and the MA lists and counters
// of the records it searched. A worker post-processes each record's MAs
// right after its scan (entropy filter, grouping sweep, forward rescoring):
// each of these works MA by MA or on the run of one record at a time. The
// calling thread writes every progress dot while the workers run.
#ifndef QARN_DRIVER_RECORD_POOL_H
#define QARN_DRIVER_RECORD_POOL_H

struct FeatureAssemble;

// Seed assembly, alignment and post-processing of nb_jobs (1 or 2) strand
// jobs over every
// subject record text + chunkstart[r] of the jobs' record tables, by
// nb_workers threads (at most one per record and strand), each with a
// scratch table of scratch_entries. jobs[k] has its
// inputs set; indexed[k] is the query strand (query_size letters) its key
// index is built over. Each job receives what the scan of its records in
// order gives it, post-processed: its MA list, its seed, chain and grouping
// counters and its progress dots; its stage clocks get the CPU time its
// workers spent for it. A thread that cannot be created ends the run with status 1;
// in the throwing mode of Fatal a worker's FatalExit is thrown here again
// once every worker has stopped.
void SearchRecordsInPool(FeatureAssemble *const jobs[], const char *const indexed[], int nb_jobs,
                         int nb_workers, int scratch_entries, const char *text, int text_size);

#endif
