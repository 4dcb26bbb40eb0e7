// Everything qarn writes about its results: the alignment report in four
// formats on the report stream, and the run report on standard error
// (progress dots, the parameters in force, statistics and counters).
#ifndef QARN_OUTPUT_DISPLAY_H
#define QARN_OUTPUT_DISPLAY_H

struct FeatureAssemble;

int Display_Progress(int done, int total, FeatureAssemble *job);
int Display_Params();
int Display_Stats(FeatureAssemble jobs[2]);
int Display_Alignements(int query_size, const char *query, const char *query_rc, const char *query_name,
                        const char *text, int nb_text_chunks, char **text_chunkname,
                        const int *text_chunksize, const int *text_chunkstart);

#endif
