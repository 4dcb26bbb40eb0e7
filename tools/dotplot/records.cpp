#include "records.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "driver/fatal.h"
#include "input/reader.h"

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

// The name of a header line (after its '>', without its LF), as qarn's
// PAF, MAF, BLAST tabular and SAM lines write it: the first 254 characters
// of the line, leading blanks and tabs skipped, up to the first white space;
// a header without such a word names its record "unnamed_N", N being the
// record's number in its file (from 1).
std::string HeaderName(std::string text, uint64_t record_number) {
  if (text.size() > kMaxNameLength) text.resize(kMaxNameLength);
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) start = text.size();
  size_t end = text.find_first_of(" \t\r\n\v\f", start);
  text = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return text.empty() ? "unnamed_" + std::to_string(record_number) : text;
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

namespace {

// The FASTA scan, one block at a time: a '>' anywhere starts a record
// whose header runs to the end of its line; letters before the first one
// belong to no record unless the file has no '>' at all.
struct FastaScan {
  std::string name;       // header text of the current record so far
  bool started = false;   // a byte other than a blank has been seen
  bool fastq = false;     // and it was '@': the file is FASTQ
  bool in_record = false;
  bool in_header = false;
  uint64_t records = 0;   // headers met so far
  uint64_t letters = 0;   // of the current record, or before any header
};

void ScanBlock(FastaScan &scan, const unsigned char *block, size_t size, RecordTable &table) {
  for (size_t i = 0; i < size; ++i) {
    int c = block[i];
    if (!scan.started) {
      if (c == ' ' || (c >= '\t' && c <= '\r')) continue;  // blank, tab, line ends, VT, FF
      scan.started = true;
      // qarn reads such a file as FASTQ; this scan would take '>' in its
      // quality lines for headers.
      if (c == '@') {
        scan.fastq = true;
        return;
      }
    }
    if (scan.in_header) {
      if (c == '\n') {
        scan.in_header = false;
      } else if (scan.name.size() < kHeaderLimit) {
        scan.name.push_back(static_cast<char>(c));
      }
    } else if (c == '>') {
      if (scan.in_record) AddFastaRecord(table, HeaderName(scan.name, scan.records), scan.letters);
      ++scan.records;
      scan.name.clear();
      scan.in_record = scan.in_header = true;
      scan.letters = 0;
    } else if (IsNucleotideLetter(c)) {
      ++scan.letters;
    }
  }
}

// What qarn's reader said when it ended a read, in this program's words:
// the system's text for an error number, else the reader's own sentence.
std::string ReadFailure(const std::string &path, std::string said) {
  size_t number = said.find("errno = ");
  if (number != std::string::npos)
    return "cannot read FASTA file \"" + path + "\": " + std::strerror(std::atoi(said.c_str() + number + 8));
  if (said.compare(0, 2, "* ") == 0) said.erase(0, 2);
  while (!said.empty() && std::isspace(static_cast<unsigned char>(said.back()))) said.pop_back();
  if (said.compare(0, path.size() + 2, "\"" + path + "\"") == 0) return "FASTA file " + said;
  return "cannot read FASTA file \"" + path + "\": " + said;
}

}  // namespace

bool ReadFastaRecords(const std::string &path, RecordTable &table, std::string &error) {
  int fd = OpenInput(path.c_str());
  struct stat info;
  if (fd >= 0 && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    if (fd != 0) close(fd);
    fd = -1;
    errno = EISDIR;
  }
  if (fd < 0) {
    error = "cannot open FASTA file \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  // qarn's reader: plain or gzip data alike. Its read and gzip errors
  // throw here instead of ending the process, their message kept.
  FatalMode mode = GetFatalMode();
  bool capturing = CapturingMessages();
  SetFatalMode(FatalMode::kThrow);
  SetMessageCapture(true);
  FastaScan scan;
  InputReader reader{};
  bool read_error = false;
  try {
    StartReading(&reader, fd, path.c_str());
    const unsigned char *block;
    size_t size;
    while (!scan.fastq && (size = NextBlock(&reader, &block)) != 0) ScanBlock(scan, block, size, table);
  } catch (const FatalExit &) {
    read_error = true;
  }
  FinishReading(&reader);
  std::string said = TakeCapturedMessages().error;
  SetMessageCapture(capturing);
  SetFatalMode(mode);
  if (read_error) {
    error = ReadFailure(path, said);
    return false;
  }
  if (scan.fastq) {
    error = "FASTA file \"" + path + "\" is a FASTQ file: -q and -s read FASTA files";
    return false;
  }
  if (scan.in_record) {
    AddFastaRecord(table, HeaderName(scan.name, scan.records), scan.letters);
  } else if (scan.letters > 0) {
    // qarn names such a record by the file name, and its PAF, MAF, BLAST
    // tabular and SAM lines cut that name at its first white space.
    AddFastaRecord(table, path.substr(0, path.find_first_of(" \t\n\v\f\r")), scan.letters);
  }
  uint64_t total = 0;
  for (uint64_t length : table.lengths) total += length;
  if (total == 0) {
    error = "FASTA file \"" + path + "\" holds no sequence";
    return false;
  }
  table.fixed = true;
  table.total = total;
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
