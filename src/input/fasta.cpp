#include "input/fasta.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/fatal.h"
#include "driver/global_var.h"
#include "input/reader.h"
#include "stats/util.h"

namespace {

constexpr int kHeaderBuffer = 256;  // a header line is read 255 characters at most
constexpr int kNameMax = 254;       // longest record name kept
constexpr size_t kMinCapacity = size_t(1) << 16;

// Byte classes of the reader: a letter's code (0..15), or one of these.
// Besides the 16 letters, FASTA sequence lines hold blanks, other residue
// letters and gap or stop signs; all of them are skipped, as is every
// foreign byte, but only foreign bytes count as evidence against FASTA.
enum : signed char { kSkipped = -1, kForeign = -2, kHeaderMark = -3, kNul = -4 };

struct ClassTable {
  signed char of[256];
  ClassTable() {
    memset(of, kForeign, sizeof of);
    for (int c = 'A'; c <= 'Z'; c++) of[c] = of[c + ('a' - 'A')] = kSkipped;
    for (const char *c = " \t\n\v\f\r-.*"; *c; c++) of[static_cast<unsigned char>(*c)] = kSkipped;
    for (int c = 0; gp_lookup[c]; c++) {
      of[static_cast<unsigned char>(gp_lookup[c])] = static_cast<signed char>(c);
      of[static_cast<unsigned char>(gp_lookup[c] + ('a' - 'A'))] = static_cast<signed char>(c);
    }
    of[static_cast<unsigned char>('>')] = kHeaderMark;
    of[0] = kNul;
  }
};
const signed char *ByteClasses() {
  static const ClassTable table;
  return table.of;
}

// The format, decided by the first byte that is not a blank: '@' opens a
// FASTQ file, anything else a FASTA file.
enum class Format { kUndecided, kFasta, kFastq };

// Where a FASTQ parse stands: between records (a line starting with '@'
// opens the next), in the '@' line, in the sequence lines, in the '+' line,
// or in the quality lines, which end once they hold as many letters as the
// sequence lines (a quality line may start with '@' or '+').
enum class FastqPart { kBetween, kHeader, kSequence, kPlus, kQuality };

// The coded set being built in one pass over the input, with the evidence
// for the not-FASTA rule: the bytes outside header lines and how many of
// them are foreign.
struct FastaParse {
  const char *name;             // the input as named on the command line
  char *codes;                  // grown ahead of each block
  size_t capacity, length;
  char **names;                 // record names, grown by record
  int *starts;                  // record starts, grown with names
  size_t records, record_capacity;
  bool in_header;               // inside a header line
  char header[kHeaderBuffer];   // first 255 characters of that line
  int header_length;
  unsigned long long sequence_bytes, foreign_bytes;
  Format format;
  // FASTQ only: the part being read, whether the next byte starts a line,
  // and the letters (line ends and CR left out) of the record's sequence
  // lines and of its quality lines so far.
  FastqPart part;
  bool line_start;
  unsigned long long bases, qualities;
};

[[noreturn]] void Refuse(const char *name, const char *what) {
  Fatal(255, "* \"%s\" is %s\n", name, what);
}

// A byte no text file holds.
[[noreturn]] void RefuseNul(const FastaParse *f) {
  Refuse(f->name, f->format == Format::kFastq ? "not a FASTQ file" : "not a FASTA file");
}

template <typename T>
T *Regrow(T *array, size_t count, const char *object) {
  void *grown = realloc(array, (count ? count : 1) * sizeof(T));
  if (!grown) AllocationError(object, "CreateData");
  return static_cast<T *>(grown);
}

// Room for every byte of the next block to be a letter.
void ReserveCodes(FastaParse *f, size_t block) {
  size_t need = f->length + block;
  if (need <= f->capacity) return;
  size_t capacity = f->capacity * 2;
  if (capacity < need) capacity = need;
  if (capacity < kMinCapacity) capacity = kMinCapacity;
  f->codes = Regrow(f->codes, capacity, "data");
  f->capacity = capacity;
}

void OpenRecord(FastaParse *f, size_t start) {
  if (f->records == f->record_capacity) {
    f->record_capacity = f->record_capacity ? 2 * f->record_capacity : 16;
    f->names = Regrow(f->names, f->record_capacity, "chunkname");
    f->starts = Regrow(f->starts, f->record_capacity, "chunkstart");
  }
  if (f->records >= size_t(INT_MAX)) Refuse(f->name, "too large");
  f->starts[f->records] = int(start);
  f->names[f->records] = nullptr;
  f->records++;
  f->in_header = true;
  f->header_length = 0;
}

constexpr char kWhiteSpace[] = " \t\n\v\f\r";

// The name of the header line read: without its line end (LF or CRLF),
// at most 254 characters, cut at the first blank. A name that would start
// with white space or be empty (">", "> chr1", ">\tchr1") is the header's
// first word instead, after its leading blanks and tabs, or unnamed_N for
// record N (1-based) when the header holds no word, so that every report
// has a name to write.
void CloseHeader(FastaParse *f) {
  char *buffer = f->header;
  int n = f->header_length;
  if (n > 0 && buffer[n - 1] == '\n') n--;
  if (n > 0 && buffer[n - 1] == '\r') n--;
  if (n > kNameMax) n = kNameMax;
  buffer[n] = '\0';
  if (strcspn(buffer, kWhiteSpace) == 0) {
    char *word = buffer + strspn(buffer, " \t");
    word[strcspn(word, kWhiteSpace)] = '\0';
    if (*word)
      memmove(buffer, word, strlen(word) + 1);
    else
      snprintf(buffer, kHeaderBuffer, "unnamed_%zu", f->records);
  }
  buffer[strcspn(buffer, " ")] = '\0';
  size_t size = strlen(buffer) + 1;
  char *name = AllocArray<char>(size, "chunkname", "CreateData");
  memcpy(name, buffer, size);
  f->names[f->records - 1] = name;
  f->in_header = false;
}

// Header bytes up to and including the line end; the first 255 of them
// (the line end among them when it fits) are kept for the name.
const unsigned char *ReadHeader(FastaParse *f, const unsigned char *p, const unsigned char *end) {
  for (; p < end; p++) {
    if (*p == 0) RefuseNul(f);
    if (f->header_length < kHeaderBuffer - 1) f->header[f->header_length++] = char(*p);
    if (*p == '\n') {
      CloseHeader(f);
      return p + 1;
    }
  }
  return p;
}

// Sequence bytes up to the next '>' or the end of the block.
const unsigned char *ReadSequence(FastaParse *f, const unsigned char *p, const unsigned char *end) {
  const signed char *classes = ByteClasses();
  const unsigned char *start = p;
  char *codes = f->codes;
  size_t i = f->length;
  unsigned long long foreign = 0;
  for (; p < end; p++) {
    int k = classes[*p];
    if (k >= 0) {
      codes[i++] = char(k);
    } else if (k == kForeign) {
      foreign++;
    } else if (k == kHeaderMark) {
      break;
    } else if (k == kNul) {
      RefuseNul(f);
    }
  }
  f->length = i;
  f->sequence_bytes += size_t(p - start);
  f->foreign_bytes += foreign;
  if (p < end) {
    OpenRecord(f, i);
    p++;
  }
  return p;
}

// ---- FASTQ ----

// The record being read, as "record N (\"name\")", for messages.
std::string RecordLabel(const FastaParse *f) {
  const char *name = f->names[f->records - 1];
  return "record " + std::to_string(f->records) + " (\"" + (name ? name : "") + "\")";
}

[[noreturn]] void RefuseFastq(const FastaParse *f, const std::string &why) {
  Fatal(255, "* \"%s\" is a malformed FASTQ file: %s\n", f->name, why.c_str());
}

[[noreturn]] void RefuseQualityLength(const FastaParse *f) {
  RefuseFastq(f, RecordLabel(f) + " has " + std::to_string(f->qualities) + " quality letters for " +
                     std::to_string(f->bases) + " bases");
}

// The end of the line starting at p, or end when it goes on in the next block.
const unsigned char *LineEnd(const unsigned char *p, const unsigned char *end) {
  const void *newline = memchr(p, '\n', size_t(end - p));
  return newline ? static_cast<const unsigned char *>(newline) : end;
}

// Letters of a piece of a line: every byte but CR; a NUL is refused.
unsigned long long LineLetters(const FastaParse *f, const unsigned char *p, const unsigned char *stop) {
  unsigned long long letters = 0;
  for (; p < stop; p++) {
    if (*p == 0) RefuseNul(f);
    letters += *p != '\r';
  }
  return letters;
}

// Moves past the line end at p, if p holds one, for the part that follows.
const unsigned char *EndLine(FastaParse *f, const unsigned char *p, const unsigned char *end) {
  f->line_start = p < end;
  return p < end ? p + 1 : p;
}

// A piece of a sequence line: its letters coded as in FASTA, every byte
// but CR counted against the qualities.
const unsigned char *ReadFastqSequence(FastaParse *f, const unsigned char *p, const unsigned char *end) {
  if (f->line_start) {
    if (*p == '+') {
      f->part = FastqPart::kPlus;
      f->line_start = false;
      return p + 1;
    }
    if (*p == '@') RefuseFastq(f, RecordLabel(f) + " has no \"+\" line");
  }
  const signed char *classes = ByteClasses();
  const unsigned char *stop = LineEnd(p, end);
  f->bases += LineLetters(f, p, stop);
  size_t i = f->length;
  for (; p < stop; p++) {
    int k = classes[*p];
    if (k >= 0) f->codes[i++] = char(k);
  }
  f->length = i;
  return EndLine(f, stop, end);
}

// A piece of a quality line: counted; the record ends with the line that
// brings the qualities to the bases, and a line that passes them is refused.
const unsigned char *ReadFastqQuality(FastaParse *f, const unsigned char *p, const unsigned char *end) {
  const unsigned char *stop = LineEnd(p, end);
  f->qualities += LineLetters(f, p, stop);
  if (stop == end) {
    f->line_start = false;
    return end;
  }
  if (f->qualities > f->bases) RefuseQualityLength(f);
  if (f->qualities == f->bases) f->part = FastqPart::kBetween;
  return EndLine(f, stop, end);
}

// Between records: empty lines are skipped, '@' opens the next record.
const unsigned char *ReadFastqBetween(FastaParse *f, const unsigned char *p) {
  if (*p == 0) RefuseNul(f);
  if (*p == '\n' || *p == '\r' || *p == ' ' || *p == '\t') {
    f->line_start = *p == '\n';
    return p + 1;
  }
  // The format was decided by a first '@', so a record precedes any other byte.
  if (*p != '@' || !f->line_start)
    RefuseFastq(f, RecordLabel(f) + " is followed by a line that does not start with \"@\"");
  OpenRecord(f, f->length);
  f->part = FastqPart::kHeader;
  f->bases = f->qualities = 0;
  return p + 1;
}

const unsigned char *ReadFastq(FastaParse *f, const unsigned char *p, const unsigned char *end) {
  switch (f->part) {
    case FastqPart::kBetween: return ReadFastqBetween(f, p);
    case FastqPart::kHeader:
      p = ReadHeader(f, p, end);
      if (!f->in_header) {
        f->part = FastqPart::kSequence;
        f->line_start = true;
      }
      return p;
    case FastqPart::kSequence: return ReadFastqSequence(f, p, end);
    case FastqPart::kPlus: {
      const unsigned char *stop = LineEnd(p, end);
      if (memchr(p, 0, size_t(stop - p))) RefuseNul(f);
      if (stop < end) f->part = f->bases == 0 ? FastqPart::kBetween : FastqPart::kQuality;
      return EndLine(f, stop, end);
    }
    case FastqPart::kQuality: return ReadFastqQuality(f, p, end);
  }
  return end;
}

// The end of the input in the middle of a record: what it lacks.
void FinishFastq(FastaParse *f) {
  if (f->format != Format::kFastq) return;
  switch (f->part) {
    case FastqPart::kBetween: return;
    case FastqPart::kHeader:
      CloseHeader(f);
      RefuseFastq(f, RecordLabel(f) + " has no \"+\" line");
    case FastqPart::kSequence: RefuseFastq(f, RecordLabel(f) + " has no \"+\" line");
    case FastqPart::kPlus:
    case FastqPart::kQuality:
      if (f->qualities != f->bases) RefuseQualityLength(f);
      return;
  }
}

// Leading blanks are sequence bytes of a FASTA file (they add no code and
// no foreign byte); the first other byte decides the format.
const unsigned char *DecideFormat(FastaParse *f, const unsigned char *p, const unsigned char *end) {
  const unsigned char *start = p;
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')) p++;
  f->sequence_bytes += size_t(p - start);
  if (p == end) return p;
  f->format = *p == '@' ? Format::kFastq : Format::kFasta;
  f->part = FastqPart::kBetween;
  f->line_start = true;
  return p;
}

void ParseBlock(FastaParse *f, const unsigned char *p, const unsigned char *end) {
  ReserveCodes(f, size_t(end - p));
  if (f->format == Format::kUndecided) p = DecideFormat(f, p, end);
  if (f->format == Format::kFastq)
    while (p < end) p = ReadFastq(f, p, end);
  else
    while (p < end) p = f->in_header ? ReadHeader(f, p, end) : ReadSequence(f, p, end);
  if (f->length > size_t(INT_MAX)) Refuse(f->name, "too large");
}

// Plainly not FASTA: more than half of the bytes outside header lines are
// foreign (neither letters, blanks nor gap or stop signs). NUL bytes are
// refused where they are met.
bool PlainlyNotFasta(const FastaParse &f) { return f.foreign_bytes * 2 > f.sequence_bytes; }

// Frees what a parse holds: a refused input in a process that goes on
// (Fatal throwing) leaves nothing behind.
void ReleaseParse(FastaParse *f) {
  free(f->codes);
  for (size_t r = 0; r < f->records; r++) free(f->names[r]);
  free(f->names);
  free(f->starts);
}

// The whole input parsed into f; the reader is finished either way.
void ParseInput(int fd, FastaParse *f) {
  InputReader reader{};
  try {
    StartReading(&reader, fd, f->name);
    if (reader.size_hint > 0) ReserveCodes(f, reader.size_hint);
    const unsigned char *block;
    while (size_t n = NextBlock(&reader, &block)) ParseBlock(f, block, block + n);
    FinishFastq(f);
  } catch (const FatalExit &) {
    FinishReading(&reader);
    ReleaseParse(f);
    throw;
  }
  FinishReading(&reader);
}

}  // namespace

int CreateData(const char *filename, char **data, int *length, int *nb_chunks, char ***chunkname,
               int **chunksize, int **chunkstart) {
  int fd = OpenInput(filename);
  if (fd < 0) UnableToOpen(filename, errno);
  return CreateDataFromInput(fd, filename, data, length, nb_chunks, chunkname, chunksize, chunkstart);
}

int CreateDataFromInput(int fd, const char *filename, char **data, int *length, int *nb_chunks,
                        char ***chunkname, int **chunksize, int **chunkstart) {
  FastaParse f{};
  f.name = filename;
  ParseInput(fd, &f);
  if (f.in_header) CloseHeader(&f);
  const char *refusal = PlainlyNotFasta(f) ? "not a FASTA file" : f.length == 0 ? "empty" : nullptr;
  if (refusal) {
    ReleaseParse(&f);
    Refuse(filename, refusal);
  }

  int n = int(f.length);
  char *codes = Regrow(f.codes, f.length, "data");
  char **names;
  int *starts;
  int table_size;
  if (f.records > 0) {
    table_size = int(f.records);
    names = Regrow(f.names, f.records, "chunkname");
    starts = Regrow(f.starts, f.records, "chunkstart");
  } else {
    // No header: one record named by the file name, covering every code.
    table_size = 1;
    size_t size = strlen(filename) + 1;
    names = AllocArray<char *>(1, "chunkname", "CreateData");
    names[0] = AllocArray<char>(size, "chunkname", "CreateData");
    memcpy(names[0], filename, size);
    starts = AllocArray<int>(1, "chunkstart", "Createdata");
    starts[0] = 0;
  }
  int *sizes = AllocArray<int>(size_t(table_size), "chunksize", "Createdata");
  for (int j = 0; j + 1 < table_size; j++) sizes[j] = starts[j + 1] - starts[j];
  sizes[table_size - 1] = n - starts[table_size - 1];
  if (length) *length = n;
  if (nb_chunks) *nb_chunks = table_size;
  // What the caller does not take is released.
  FreeCodedSet(data ? nullptr : codes, table_size, chunkname ? nullptr : names, chunksize ? nullptr : sizes,
               chunkstart ? nullptr : starts);
  if (data) *data = codes;
  if (chunkname) *chunkname = names;
  if (chunksize) *chunksize = sizes;
  if (chunkstart) *chunkstart = starts;
  return 0;
}

void FreeCodedSet(char *codes, int nb_records, char **names, int *sizes, int *starts) {
  free(codes);
  if (names)
    for (int r = 0; r < nb_records; r++) free(names[r]);
  free(names);
  free(sizes);
  free(starts);
}

int fasta::count(const char *data, int length, unsigned *a, unsigned *t, unsigned *g, unsigned *c) {
  // Local sums of comparisons (vectorised, nothing else aliases them), then
  // added to the counters: the same sums modulo 2^32.
  unsigned na = 0, nt = 0, ng = 0, nc = 0;
  for (int k = 0; k < length; k++) {
    char code = data[k];
    na += code == 0;
    nt += code == 1;
    ng += code == 2;
    nc += code == 3;
  }
  *a += na;
  *t += nt;
  *g += ng;
  *c += nc;
  return 0;
}

int CreateReverseComplement(const char *data, int length, char **result) {
  char *reverse = AllocArray<char>(size_t(length > 0 ? length : 0), "data", "CreateReverseComplement");
  for (int k = 0; k < length; k++) reverse[k] = static_cast<char>(data[length - 1 - k] ^ 1);
  *result = reverse;
  return 0;
}
