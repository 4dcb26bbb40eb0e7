// Fuzz target: a whole search on two tiny sequences made from the bytes,
// in process. The first byte chooses the run: the report format in bits
// 0-2 (-d 0, 1, 2, 3, paf, maf, blast; 7 is -d 1 too), two files in bit 3,
// grouping off (-w 0) in bit 4, every query record (-S 0) in bit 5, the
// strands (-r 0, 1, 2) in bits 6-7; bits 2-3 of the input's size add
// --join (1), --one-to-one-all (2) or both --join and --one-to-one (3).
// The other bytes up to a 0xff byte make
// the query file, the rest the subject file: each byte is one letter
// (mostly A, C, G, T, some IUPAC codes, lower case), 0xfe starts a new
// record. The seed patterns are light (11 and 9 bits) and the group size
// small, so that tiny sequences give seed hits and alignments; the key
// tables (2^11 entries) and the diagonal tables (1024 buckets, 256
// elements, so that the pool also fills) are small, so that a run does not
// spend its time clearing tables of a million entries.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_run.h"

namespace {

const char kLetters[] = "ACGTACGTACGTACGTacgtNRYSWKMBDHVUnx-*";
const char *const kFormats[8] = {"0", "1", "2", "3", "paf", "maf", "blast", "1"};

std::string FastaOf(const uint8_t *data, size_t size, const char *name) {
  std::string text = std::string(">") + name + "0\n";
  int records = 1;
  for (size_t k = 0; k < size; k++) {
    if (data[k] == 0xfe)
      text += "\n>" + std::string(name) + std::to_string(records++) + "\n";
    else
      text += kLetters[data[k] % (sizeof kLetters - 1)];
  }
  return text + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  StartFuzzRuns();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const unsigned control = data[0];
  data++;
  size--;
  size_t split = 0;
  while (split < size && data[split] != 0xff) split++;
  WriteScratchFile("q.fa", FastaOf(data, split, "q"));
  const size_t rest = split < size ? split + 1 : size;
  WriteScratchFile("s.fa", FastaOf(data + rest, size - rest, "s"));
  WriteScratchFile("r.txt", "");  // nothing of an earlier input's report

  std::vector<std::string> args{"-p", "##@#_##,#@_#_##", "-s", "6", "-Hsize", "1024", "-Helem", "256"};
  args.insert(args.end(), {"-d", kFormats[control & 7], "-r", std::to_string((control >> 6) % 3)});
  if (control & 16) args.insert(args.end(), {"-w", "0"});
  if (control & 32) args.insert(args.end(), {"-S", "0"});
  const size_t views = (size >> 2) & 3;
  if (views & 1) args.push_back("--join");
  if (views == 2) args.push_back("--one-to-one-all");
  if (views == 3) args.push_back("--one-to-one");
  args.insert(args.end(), {"-o", "r.txt", "q.fa"});
  if (control & 8) args.push_back("s.fa");
  const int status = RunQarn(args, {"q.fa", "s.fa", "r.txt"});
  if (size % 4 == 0) {
    const std::string report = ReadScratchFile("r.txt");
    if (RunQarn(args, {"q.fa", "s.fa", "r.txt"}) != status || ReadScratchFile("r.txt") != report) abort();
  }
  return 0;
}
