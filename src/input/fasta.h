// FASTA input: an input read in one pass (through input/reader, so pipes
// and gzip data read like plain files) into a coded set (one byte per
// nucleotide code, records concatenated) with its record tables, the base
// counts of a coded stretch, and the reverse complement of a stretch.
// An input that is plainly not FASTA (a NUL byte anywhere, or more than
// half of the bytes outside header lines neither letters, blanks nor gap or
// stop signs) is refused, as is one without any of the 16 letters.
// An input whose first byte other than a blank is '@' is read as FASTQ:
// each record's '@' line gives its name as a FASTA header would, its
// sequence lines (up to a line starting with '+') its letters; the quality
// lines are counted, not read, and must hold as many letters as the
// sequence lines. A malformed FASTQ file is refused with what is wrong.
#ifndef QARN_INPUT_FASTA_H
#define QARN_INPUT_FASTA_H

int CreateData(const char *filename, char **data, int *length, int *nb_chunks, char ***chunkname,
               int **chunksize, int **chunkstart);
// Reads the input already open on fd, named filename in messages and as
// the record name of a file without headers, like CreateData; closes fd.
int CreateDataFromInput(int fd, const char *filename, char **data, int *length, int *nb_chunks,
                        char ***chunkname, int **chunksize, int **chunkstart);
namespace fasta {
// Adds the number of codes 0, 1, 2, 3 (A, T, G, C) of data[0 .. length) to the counters.
int count(const char *data, int length, unsigned *a, unsigned *t, unsigned *g, unsigned *c);
}  // namespace fasta
// Releases a coded set and its record tables as CreateData made them; null
// pointers are skipped.
void FreeCodedSet(char *codes, int nb_records, char **names, int *sizes, int *starts);
int CreateReverseComplement(const char *data, int length, char **result);

#endif
