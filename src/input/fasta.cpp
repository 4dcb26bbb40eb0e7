#include "input/fasta.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/global_var.h"
#include "stats/util.h"

namespace {

constexpr int kHeaderBuffer = 256;  // a header line is read 255 characters at most
constexpr int kNameMax = 254;       // longest record name kept

// Code of each byte: the index of its letter in lookup, either case; -1 otherwise.
struct CodeTable {
  signed char code[256];
  CodeTable() {
    memset(code, -1, sizeof code);
    for (int c = 0; lookup[c]; c++) {
      code[static_cast<unsigned char>(lookup[c])] = static_cast<signed char>(c);
      code[static_cast<unsigned char>(lookup[c] + ('a' - 'A'))] = static_cast<signed char>(c);
    }
  }
};

int CodeOf(int byte) {
  static const CodeTable table;
  return table.code[static_cast<unsigned char>(byte)];
}

[[noreturn]] void UnableToOpen(const char *filename, int error) {
  fprintf(stderr, "* unable to open \"%s\": errno = %i \n", filename, error);
  exit(255);
}

FILE *OpenOrDie(const char *filename) {
  FILE *file = fopen(filename, "r");
  if (!file) UnableToOpen(filename, errno);
  return file;
}

// A read error (a directory, a failing device) ends the run like a file
// that cannot be opened, instead of passing for the end of the file.
void CloseChecked(FILE *file, const char *filename) {
  int error = ferror(file) ? errno : 0;
  fclose(file);
  if (error) UnableToOpen(filename, error);
}

void SkipLine(FILE *file) {
  int c;
  while ((c = getc(file)) != EOF && c != '\n') {
  }
}

// First pass: records and letters. Counted wide so that a file beyond the
// 32-bit range is refused rather than wrapped.
void CountFile(const char *filename, long long *length, long long *records) {
  FILE *file = OpenOrDie(filename);
  *length = *records = 0;
  int c;
  while ((c = getc(file)) != EOF) {
    if (c == '>') {
      ++*records;
      SkipLine(file);
    } else if (CodeOf(c) >= 0) {
      ++*length;
    }
  }
  CloseChecked(file, filename);
}

// Reads the rest of a header line (255 characters at most, the line end
// included when it fits; the rest of a longer line is skipped) and returns
// its owned name: the text without its line end (LF or CRLF), at most 254
// characters, cut at the first blank.
char *ReadName(FILE *file) {
  char buffer[kHeaderBuffer];
  int n = 0, c = 0;
  while (n < kHeaderBuffer - 1 && (c = getc(file)) != EOF) {
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  bool line_ended = n > 0 && buffer[n - 1] == '\n';
  if (line_ended) n--;
  else if (n == kHeaderBuffer - 1) SkipLine(file);
  if (n > 0 && buffer[n - 1] == '\r') n--;
  if (n > kNameMax) n = kNameMax;
  buffer[n] = '\0';
  buffer[strcspn(buffer, " ")] = '\0';
  size_t size = strlen(buffer) + 1;
  char *name = AllocArray<char>(size, "chunkname", "CreateData");
  memcpy(name, buffer, size);
  return name;
}

// Second pass: stores the codes and fills the record tables. Bounded by the
// counts of the first pass, in case the file grew in between.
void StoreFile(const char *filename, char *data, int length, int records, char **names, int *sizes,
               int *starts) {
  FILE *file = OpenOrDie(filename);
  int i = 0, j = 0, b = 0;
  int c;
  while ((c = getc(file)) != EOF) {
    if (c == '>') {
      if (j >= records) {
        SkipLine(file);
        continue;
      }
      if (j > 0) sizes[j - 1] = i - b;
      starts[j] = i;
      names[j] = ReadName(file);
      j++;
      b = i;
    } else {
      int code = CodeOf(c);
      if (code >= 0 && i < length) data[i++] = static_cast<char>(code);
    }
  }
  CloseChecked(file, filename);
  if (j > 0) sizes[j - 1] = i - b;
  // Records announced by the first pass but gone in the second stay empty.
  for (; j < records; j++) {
    names[j] = AllocArray<char>(1, "chunkname", "CreateData");
    names[j][0] = '\0';
    sizes[j] = 0;
    starts[j] = i;
  }
}

}  // namespace

int CreateData(const char *filename, char **data, int *length, int *nb_chunks, char ***chunkname,
               int **chunksize, int **chunkstart) {
  long long letters, records;
  CountFile(filename, &letters, &records);
  if (letters == 0) {
    fprintf(stderr, "* \"%s\" is empty\n", filename);
    exit(255);
  }
  if (letters > INT_MAX || records > INT_MAX) {
    fprintf(stderr, "* \"%s\" is too large\n", filename);
    exit(255);
  }
  int n = static_cast<int>(letters);
  int table_size = records > 0 ? static_cast<int>(records) : 1;
  char *codes = CallocArray<char>(size_t(n), "data", "CreateData");
  char **names = CallocArray<char *>(size_t(table_size), "chunkname", "CreateData");
  int *sizes = CallocArray<int>(size_t(table_size), "chunksize", "Createdata");
  int *starts = CallocArray<int>(size_t(table_size), "chunkstart", "Createdata");
  if (records > 0) {
    StoreFile(filename, codes, n, table_size, names, sizes, starts);
  } else {
    // No header: one record named by the file name, covering every code.
    FILE *file = OpenOrDie(filename);
    int i = 0, c;
    while ((c = getc(file)) != EOF) {
      int code = CodeOf(c);
      if (code >= 0 && i < n) codes[i++] = static_cast<char>(code);
    }
    CloseChecked(file, filename);
    size_t size = strlen(filename) + 1;
    names[0] = AllocArray<char>(size, "chunkname", "CreateData");
    memcpy(names[0], filename, size);
    sizes[0] = i;
    starts[0] = 0;
  }
  if (data) *data = codes;
  if (length) *length = n;
  if (nb_chunks) *nb_chunks = table_size;
  if (chunkname) *chunkname = names;
  if (chunksize) *chunksize = sizes;
  if (chunkstart) *chunkstart = starts;
  return 0;
}

int count(const char *data, int length, unsigned *a, unsigned *t, unsigned *g, unsigned *c) {
  unsigned *counters[4] = {a, t, g, c};
  for (int k = 0; k < length; k++) {
    int code = data[k];
    if (code >= 0 && code < 4) ++*counters[code];
  }
  return 0;
}

int CreateReverseComplement(const char *data, int length, char **result) {
  char *reverse = AllocArray<char>(size_t(length > 0 ? length : 0), "data", "CreateReverseComplement");
  for (int k = 0; k < length; k++) reverse[k] = static_cast<char>(data[length - 1 - k] ^ 1);
  *result = reverse;
  return 0;
}
