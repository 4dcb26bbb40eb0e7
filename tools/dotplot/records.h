// Record tables of the two axes: names in axis order, lengths, and the offset
// of each record along its axis. Lengths come from a FASTA file when one is
// given (read through qarn's input reader, plain or gzip, with its naming
// rules), else from the alignment input (PAF carries them) or from the
// largest position seen.
#ifndef QARN_DOTPLOT_RECORDS_H
#define QARN_DOTPLOT_RECORDS_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct RecordTable {
  std::vector<std::string> names;                  // in axis order
  std::vector<uint64_t> lengths;                   // bases, same order
  std::unordered_map<std::string, uint32_t> index; // name -> position in names
  bool fixed = false;                              // from a FASTA file: no record may be added
  uint64_t total = 0;                              // sum of the lengths
};

// Returns the index of `name`, adding it with length 0 unless the table is
// fixed; -1 for a name a fixed table does not hold.
int64_t FindOrAddRecord(RecordTable &table, const std::string &name);

// Reads the record names and lengths of a FASTA file: a name is the first
// word of the header line (leading blanks and tabs skipped, at most 254
// characters), "unnamed_N" for the N-th record when its header has none; a
// length counts the IUPAC letters of the record; a file without '>' is one
// record named by the file name up to its first white space; gzip data reads like plain text. Returns
// false with `error` set when the file cannot be opened or read (a folder,
// a read error, corrupt or truncated gzip data), is FASTQ (its first byte
// other than a blank is '@', as qarn decides) or holds no letter at all.
bool ReadFastaRecords(const std::string &path, RecordTable &table, std::string &error);

// Start of each record along the axis (record order), and the total length.
std::vector<uint64_t> RecordOffsets(const RecordTable &table, uint64_t &total);

#endif
