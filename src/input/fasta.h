// FASTA input: a file read in two passes into a coded set (one byte per
// nucleotide code, records concatenated) with its record tables, the base
// counts of a coded stretch, and the reverse complement of a stretch.
#ifndef QARN_INPUT_FASTA_H
#define QARN_INPUT_FASTA_H

int CreateData(const char *filename, char **data, int *length, int *nb_chunks, char ***chunkname,
               int **chunksize, int **chunkstart);
int count(const char *data, int length, unsigned *a, unsigned *t, unsigned *g, unsigned *c);
int CreateReverseComplement(const char *data, int length, char **result);

#endif
