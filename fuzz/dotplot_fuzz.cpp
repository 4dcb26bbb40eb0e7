// Fuzz target: a whole qarn-dotplot run, in process, on alignment text and
// an optional FASTA file made from the bytes. The first byte chooses the
// run: -q with the FASTA file in bit 0, -s with it in bit 1, the mode (-m
// auto, self, pair, auto) in bits 2-3, -E 1e-5 in bit 4, -l 20 in bit 5,
// -W 100 in bit 6, and in bit 7 the FASTA file gzip-compressed. The other
// bytes up to a NUL are the alignment input, the rest the FASTA file. A run
// ends with status 0 and a whole picture, or with status 1 and no picture
// file at all; anything else (another status, a crash, a leak, undefined
// behaviour) is a finding.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dotplot.h"
#include "fuzz_run.h"

namespace {

std::string Gzip(const std::string &text) {
  z_stream z{};
  const int kGzipWrapper = 15 + 16;
  if (deflateInit2(&z, 1, Z_DEFLATED, kGzipWrapper, 8, Z_DEFAULT_STRATEGY) != Z_OK) abort();
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
  z.avail_in = unsigned(text.size());
  z.next_out = reinterpret_cast<Bytef *>(&out[0]);
  z.avail_out = unsigned(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

bool EndsWith(const std::string &text, const char *end) {
  size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  StartFuzzRuns();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const unsigned control = data[0];
  const char *text = reinterpret_cast<const char *>(data + 1);
  const size_t rest = size - 1;
  const char *nul = static_cast<const char *>(std::memchr(text, '\0', rest));
  const size_t split = nul ? size_t(nul - text) : rest;
  WriteScratchFile("a.txt", std::string(text, split));
  std::string fasta = nul ? std::string(nul + 1, rest - split - 1) : std::string();
  WriteScratchFile("f.fa", control & 128 ? Gzip(fasta) : fasta);

  static const char *const kModes[4] = {"auto", "self", "pair", "auto"};
  std::vector<std::string> words{"qarn-dotplot", "-o", "p.svg", "-m", kModes[(control >> 2) & 3]};
  if (control & 1) words.insert(words.end(), {"-q", "f.fa"});
  if (control & 2) words.insert(words.end(), {"-s", "f.fa"});
  if (control & 16) words.insert(words.end(), {"-E", "1e-5"});
  if (control & 32) words.insert(words.end(), {"-l", "20"});
  if (control & 64) words.insert(words.end(), {"-W", "100"});
  words.push_back("a.txt");
  const int status = RunProgram(DotplotMain, words, {"a.txt", "f.fa", "p.svg"});
  const std::string picture = ReadScratchFile("p.svg");
  WriteScratchFile("p.svg", "");
  if (status == 0 && (picture.compare(0, 5, "<?xml") != 0 || !EndsWith(picture, "</svg>\n"))) abort();
  if (status == 1 && !picture.empty()) abort();
  if (status != 0 && status != 1) abort();
  return 0;
}
