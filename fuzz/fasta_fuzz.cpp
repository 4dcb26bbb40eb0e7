// Fuzz target: the FASTA reader on arbitrary bytes (plain or gzip). The
// bytes become an in-memory file read like an input file, with Fatal
// throwing; the coded set and its record tables are checked against each
// other and released.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "driver/fatal.h"
#include "input/fasta.h"

namespace {

int memory_file = -1;

void Check(bool condition) {
  if (!condition) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  SetFatalMode(FatalMode::kThrow);
  memory_file = memfd_create("fasta_fuzz", 0);
  Check(memory_file >= 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Check(ftruncate(memory_file, 0) == 0);
  Check(pwrite(memory_file, data, size, 0) == ssize_t(size));
  const int fd = dup(memory_file);  // the reader closes the one it is given
  Check(fd >= 0 && lseek(fd, 0, SEEK_SET) == 0);

  char *codes = nullptr, **names = nullptr;
  int length = 0, nb_records = 0, *sizes = nullptr, *starts = nullptr;
  try {
    CreateDataFromInput(fd, "fuzz.fa", &codes, &length, &nb_records, &names, &sizes, &starts);
  } catch (const FatalExit &) {
    return 0;  // a refused input (empty, not FASTA, bad gzip): its message is written
  }
  Check(length > 0 && nb_records > 0);
  long long covered = 0;
  for (int r = 0; r < nb_records; r++) {
    Check(sizes[r] >= 0 && starts[r] >= 0 && starts[r] + (long long)sizes[r] <= length);
    Check(r == 0 || starts[r] == starts[r - 1] + sizes[r - 1]);
    covered += sizes[r];
  }
  Check(covered <= length);
  for (int k = 0; k < length; k++) Check(codes[k] >= 0 && codes[k] < 16);
  unsigned counts[4] = {0, 0, 0, 0};
  fasta::count(codes, length, &counts[0], &counts[1], &counts[2], &counts[3]);
  char *reverse = nullptr;
  CreateReverseComplement(codes, length, &reverse);
  for (int k = 0; k < length; k++) Check((reverse[k] ^ 1) == codes[length - 1 - k]);
  free(reverse);
  for (int r = 0; r < nb_records; r++) free(names[r]);
  free(names);
  free(sizes);
  free(starts);
  free(codes);
  return 0;
}
