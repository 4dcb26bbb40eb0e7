// Sequence sets of the library: the coded set and record tables the FASTA
// reader makes, read from a file or from FASTA text written for records
// given as strings, owned by the set and shared by its copies. A search
// lends them to the parameter set; they are never changed.
#ifndef QARN_LIBRARY_SEQUENCE_SET_H
#define QARN_LIBRARY_SEQUENCE_SET_H

#include <string>

#include "qarn/qarn.h"

struct qarn::SequenceSet::Data {
  char *codes = nullptr;  // one nucleotide code per letter, records concatenated
  int length = 0;
  int nb_records = 0;
  char **names = nullptr;
  int *sizes = nullptr;
  int *starts = nullptr;
  std::string source;     // the path read, "" for records given as strings
  ~Data();
};

// The FASTA text of records given as strings: each name up to its first
// line end, each sequence on one line; a sequence holding '>' throws
// qarn::Error.
std::string FastaText(const std::vector<qarn::Record> &records);

#endif
