// Everything qarn writes about its results: the alignment report in four
// formats on the report stream, and the run report on standard error
// (progress dots, the parameters in force, statistics and counters).
#ifndef QARN_OUTPUT_DISPLAY_H
#define QARN_OUTPUT_DISPLAY_H

#include <cstdio>

#include "driver/global_var.h"

struct FeatureAssemble;

// Progress dots: at each report of done of total scan positions the job's
// dot counter (one more than the dots written, 80 at most) rises to
// ProgressDotsTarget, the least n with n x total >= done x 40 when both
// strands are searched (x 80 otherwise). The target depends on done and
// total alone, so a job's dots come to the same count whatever order its
// reports arrive in.
int ProgressDotsTarget(int done, int total);
// Writes the dots that bring the job's counter up to target (none when it
// is there already), or hands the rise to the progress listener.
void WriteProgressDots(FeatureAssemble *job, int target);
// Receives the progress of a library search in place of the dots: the
// job's strand and the fraction of its scan done, each time it rises.
using ProgressListener = void (*)(void *context, int strand, double fraction);
// Sets the listener (null: the dots, unless quiet).
void SetProgressListener(ProgressListener listener, void *context);
int Display_Progress(int done, int total, FeatureAssemble *job);
int Display_Params();
int Display_Stats(FeatureAssemble jobs[2]);
int Display_Alignements(int query_size, const char *query, const char *query_rc, const char *query_name,
                        const char *text, int nb_text_chunks, char **text_chunkname,
                        const int *text_chunksize, const int *text_chunkstart);

// Flushes the report stream (gv_outstream, or standard output) and closes
// gv_outstream; a failed write (full disk, -o /dev/full) is reported on
// standard error and ends the process with status 255. Returns 0 otherwise.
int Close_Report_Stream();
// Flushes the report stream and keeps it open, with the same check.
int Flush_Report_Stream();

#endif
