// Helpers of the input tests: scratch files, gzip members made with zlib,
// and pipes fed piece by piece by a writer thread.
#ifndef QARN_TESTS_INPUT_SUPPORT_H
#define QARN_TESTS_INPUT_SUPPORT_H

#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>

inline const std::string &InputTestDir() {
  static std::string dir = [] {
    char name[] = "/tmp/qarn_input_XXXXXX";
    return std::string(mkdtemp(name));
  }();
  return dir;
}

// Writes content (bytes as given) to a fresh file and returns its path.
inline std::string WriteTestFile(const std::string &name, const std::string &content) {
  std::string path = InputTestDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// One gzip member holding content.
inline std::string Gzip(const std::string &content) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, content.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(content.data()));
  z.avail_in = unsigned(content.size());
  z.next_out = reinterpret_cast<Bytef *>(&out[0]);
  z.avail_out = unsigned(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The read end of a pipe that a detached thread fills with content, in
// pieces of 1 to max_piece bytes (the first three of one byte), then closes.
inline int PipeFrom(const std::string &content, size_t max_piece, unsigned seed) {
  int ends[2];
  if (pipe(ends) != 0) abort();
  std::thread([content, max_piece, seed, fd = ends[1]] {
    std::mt19937 rng(seed);
    size_t at = 0;
    for (int piece = 0; at < content.size(); piece++) {
      size_t n = piece < 3 ? 1 : 1 + rng() % max_piece;
      if (n > content.size() - at) n = content.size() - at;
      ssize_t put = write(fd, content.data() + at, n);
      if (put <= 0) break;
      at += size_t(put);
    }
    close(fd);
  }).detach();
  return ends[0];
}

#endif
