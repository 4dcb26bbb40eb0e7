#include "records.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const size_t kMaxNameLength = 254;
const size_t kHeaderLimit = 255;  // header characters read; the rest of the line is skipped

bool IsNucleotideLetter(int c) {
  static const char kLetters[] = "ATGCYSUNRMWDHVKBatgcysunrmwdhvkb";
  return c != 0 && std::strchr(kLetters, c) != nullptr;
}

// A repeated name keeps its first record: alignments cannot tell them apart.
void AddFastaRecord(RecordTable &table, const std::string &name, uint64_t length) {
  if (table.index.count(name) != 0) return;
  table.index.emplace(name, static_cast<uint32_t>(table.names.size()));
  table.names.push_back(name);
  table.lengths.push_back(length);
}

// Reads a header after its '>': the name is the line up to its end (LF or
// CRLF) or its first blank, cut at 254 characters.
std::string ReadHeaderName(FILE *file) {
  std::string text;
  int c;
  while ((c = getc_unlocked(file)) != EOF && c != '\n') {
    if (text.size() < kHeaderLimit) text.push_back(static_cast<char>(c));
  }
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (text.size() > kMaxNameLength) text.resize(kMaxNameLength);
  size_t blank = text.find(' ');
  if (blank != std::string::npos) text.resize(blank);
  return text;
}

}  // namespace

int64_t FindOrAddRecord(RecordTable &table, const std::string &name) {
  auto found = table.index.find(name);
  if (found != table.index.end()) return found->second;
  if (table.fixed) return -1;
  uint32_t index = static_cast<uint32_t>(table.names.size());
  table.index.emplace(name, index);
  table.names.push_back(name);
  table.lengths.push_back(0);
  return index;
}

bool ReadFastaRecords(const std::string &path, RecordTable &table, std::string &error) {
  FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open FASTA file \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  // As qarn reads it: a '>' anywhere starts a record; letters before the
  // first one belong to no record unless the file has no '>' at all.
  std::string name;
  bool in_record = false;
  uint64_t letters = 0;
  int c;
  while ((c = getc_unlocked(file)) != EOF) {
    if (c == '>') {
      if (in_record) AddFastaRecord(table, name, letters);
      name = ReadHeaderName(file);
      in_record = true;
      letters = 0;
    } else if (IsNucleotideLetter(c)) {
      ++letters;
    }
  }
  bool read_error = std::ferror(file) != 0;
  std::fclose(file);
  if (read_error) {
    error = "cannot read FASTA file \"" + path + "\"";
    return false;
  }
  if (in_record) {
    AddFastaRecord(table, name, letters);
  } else if (letters > 0) {
    AddFastaRecord(table, path, letters);
  }
  uint64_t total = 0;
  for (uint64_t length : table.lengths) total += length;
  if (total == 0) {
    error = "FASTA file \"" + path + "\" holds no sequence";
    return false;
  }
  table.fixed = true;
  return true;
}

std::vector<uint64_t> RecordOffsets(const RecordTable &table, uint64_t &total) {
  std::vector<uint64_t> offsets(table.names.size());
  total = 0;
  for (size_t i = 0; i < table.names.size(); ++i) {
    offsets[i] = total;
    total += table.lengths[i];
  }
  return offsets;
}
