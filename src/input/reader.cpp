#include "input/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/fatal.h"
#include "stats/util.h"

namespace {

constexpr size_t kRawBlock = size_t(1) << 20;   // bytes asked of one read
constexpr size_t kTextBlock = size_t(1) << 20;  // inflated bytes handed out at once
constexpr int kGzipWindow = 15 + 16;            // largest window, gzip wrapper only

[[noreturn]] void BadGzip(const InputReader *reader, const char *what) {
  Fatal(255, "* \"%s\" is a %s gzip file\n", reader->name, what);
}

// Reads more bytes into raw after those not used yet; false at the end of
// the input. Interrupted reads are retried; a failing read ends the run.
bool ReadMore(InputReader *reader) {
  if (reader->at_end) return false;
  if (reader->raw_begin == reader->raw_end) reader->raw_begin = reader->raw_end = 0;
  for (;;) {
    ssize_t got = read(reader->fd, reader->raw + reader->raw_end, kRawBlock - reader->raw_end);
    if (got > 0) {
      reader->raw_end += size_t(got);
      return true;
    }
    if (got == 0) {
      reader->at_end = true;
      return false;
    }
    if (errno != EINTR) UnableToOpen(reader->name, errno);
  }
}

// The two gzip magic bytes, read from a pipe one byte at a time if it must.
bool StartsWithGzipMagic(InputReader *reader) {
  while (reader->raw_end < 2 && ReadMore(reader)) {
  }
  return reader->raw_end >= 2 && reader->raw[0] == 0x1f && reader->raw[1] == 0x8b;
}

void StartInflating(InputReader *reader) {
  z_stream *z = CallocArray<z_stream>(1, "gzip", "StartReading");
  if (inflateInit2(z, kGzipWindow) != Z_OK) AllocationError("gzip", "StartReading");
  reader->gzip = z;
  reader->in_member = true;
  reader->text = AllocArray<unsigned char>(kTextBlock, "gzip", "StartReading");
}

size_t NextPlainBlock(InputReader *reader, const unsigned char **block) {
  if (reader->raw_begin == reader->raw_end && !ReadMore(reader)) return 0;
  *block = reader->raw + reader->raw_begin;
  size_t n = reader->raw_end - reader->raw_begin;
  reader->raw_begin = reader->raw_end;
  return n;
}

// Inflates up to one text block. A member that ends with input left over is
// followed by the next member, which must be gzip data too; the input may
// end only between members.
size_t NextGzipBlock(InputReader *reader, const unsigned char **block) {
  z_stream *z = reader->gzip;
  z->next_out = reader->text;
  z->avail_out = kTextBlock;
  while (z->avail_out > 0) {
    if (reader->raw_begin == reader->raw_end && !ReadMore(reader)) {
      if (reader->in_member) BadGzip(reader, "truncated");
      break;
    }
    if (!reader->in_member) {
      inflateReset(z);
      reader->in_member = true;
    }
    z->next_in = reader->raw + reader->raw_begin;
    z->avail_in = unsigned(reader->raw_end - reader->raw_begin);
    int status = inflate(z, Z_NO_FLUSH);
    reader->raw_begin = reader->raw_end - z->avail_in;
    if (status == Z_STREAM_END) reader->in_member = false;
    else if (status == Z_MEM_ERROR) AllocationError("gzip", "NextBlock");
    else if (status != Z_OK && status != Z_BUF_ERROR) BadGzip(reader, "corrupt");
  }
  *block = reader->text;
  return kTextBlock - z->avail_out;
}

}  // namespace

void UnableToOpen(const char *name, int error) {
  Fatal(255, "* unable to open \"%s\": errno = %i \n", name, error);
}

bool IsStandardInput(const char *name) { return strcmp(name, "-") == 0; }

int OpenInput(const char *name) {
  if (IsStandardInput(name)) return STDIN_FILENO;
  int fd;
  do fd = open(name, O_RDONLY);
  while (fd < 0 && errno == EINTR);
  return fd;
}

void StartReading(InputReader *reader, int fd, const char *name) {
  reader->fd = fd;
  reader->name = name;
  reader->raw = AllocArray<unsigned char>(kRawBlock, "input", "StartReading");
  reader->raw_begin = reader->raw_end = 0;
  reader->at_end = false;
  reader->gzip = nullptr;
  reader->in_member = false;
  reader->text = nullptr;
  reader->size_hint = 0;
  if (StartsWithGzipMagic(reader)) {
    StartInflating(reader);
    return;
  }
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) reader->size_hint = size_t(info.st_size);
}

size_t NextBlock(InputReader *reader, const unsigned char **block) {
  return reader->gzip ? NextGzipBlock(reader, block) : NextPlainBlock(reader, block);
}

void FinishReading(InputReader *reader) {
  if (reader->gzip) {
    inflateEnd(reader->gzip);
    free(reader->gzip);
    free(reader->text);
  }
  free(reader->raw);
  if (reader->fd != STDIN_FILENO) close(reader->fd);
  reader->gzip = nullptr;
  reader->raw = reader->text = nullptr;
  reader->fd = -1;
}
