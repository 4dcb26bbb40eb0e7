// Fuzz target: the command line on arbitrary argument vectors. The bytes
// are cut at NUL bytes into at most 24 arguments, and qarn runs on them in
// process against two small FASTA files of its scratch folder (a.fa, one
// record, and b.fa, three). An argument holding a '/' becomes a.fa, so that
// no run reads or writes outside the folder. The arguments follow light
// seed patterns and small diagonal tables, which they may replace: a run
// then spends its time on the command line rather than on clearing key
// tables of 2^20 entries; for the same reason, values that would only ask
// the machine for large tables (diagonal tables above 2^16, seed patterns
// above 16 bits) are lowered.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_run.h"

namespace {

const char *const kQuery = ">q one record\nACGTTGCAAGCTTACGGATCCATGCAGTCGATCGTAGCTAGCTTGACCATGCATGCAAT\n";
const char *const kSubject =
    ">s1\nTTGCAAGCTTACGGATCCATGCAGTCGATCGTAGCTAGCTTGACC\n>s2\nNNNNacgtRYKM\n>s3\n"
    "ATTGCATGCATGGTCAAGCTAGCTACGATCGACTGCATGGATCCGTAAGCTTGCAACGT\n";

int PatternWeight(const std::string &patterns) {
  int heaviest = 0, weight = 0;
  for (char c : patterns) {
    if (c == ',') weight = 0;
    weight += c == '#' ? 2 : c == '@' ? 1 : 0;
    heaviest = weight > heaviest ? weight : heaviest;
  }
  return heaviest;
}

void LowerCostlyValues(std::vector<std::string> &args) {
  for (size_t k = 0; k + 1 < args.size(); k++) {
    const std::string &word = args[k];
    std::string &value = args[k + 1];
    if ((word == "-Hsize" || word == "-Helem") && strtoll(value.c_str(), nullptr, 0) > (1 << 16))
      value = "1024";
    if ((word == "-p" || word == "--pattern") && PatternWeight(value) > 16) value = "##@#_##";
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  StartFuzzRuns();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> args{"-p", "##@#_##,#@_#_##", "-Hsize", "1024", "-Helem", "256", ""};
  for (size_t k = 0; k < size; k++) {
    if (data[k] != 0) {
      args.back() += char(data[k]);
    } else {
      if (args.size() == 6 + 24) break;
      args.emplace_back();
    }
  }
  for (std::string &arg : args)
    if (arg.find('/') != std::string::npos) arg = "a.fa";
  LowerCostlyValues(args);
  WriteScratchFile("a.fa", kQuery);
  WriteScratchFile("b.fa", kSubject);
  RunQarn(args, {"a.fa", "b.fa"});
  return 0;
}
