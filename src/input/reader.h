// Input reader: one pass over an input opened once (a file, a pipe, a FIFO,
// or standard input, named "-"), handed out block by block, so that inputs
// that give their bytes only once read like regular files. Gzip data,
// recognised by its magic bytes rather than by the name, is inflated on the
// way with zlib, one member after another (bgzip files are a chain of
// members). A read error ends the process like an unreadable file; corrupt
// or truncated gzip data ends it with its own message; both with status 255.
#ifndef QARN_INPUT_READER_H
#define QARN_INPUT_READER_H

#include <cstddef>

// Writes "* unable to open \"name\": errno = N " and ends the process with
// status 255: the input cannot be opened or read.
[[noreturn]] void UnableToOpen(const char *name, int error);

// The name that stands for standard input.
bool IsStandardInput(const char *name);

// Opens name for reading ("-": standard input). Returns the descriptor, or
// -1 with errno set.
int OpenInput(const char *name);

struct InputReader {
  int fd;                  // descriptor read, closed by FinishReading
  const char *name;        // the input as the user named it, for messages
  unsigned char *raw;      // bytes as read from fd
  size_t raw_begin;        // first byte of raw not handed out or inflated yet
  size_t raw_end;          // end of the bytes read into raw
  bool at_end;             // fd has given its last byte
  struct z_stream_s *gzip;  // inflater of gzip input, null for plain input
  bool in_member;          // gzip: a member has begun and not yet ended
  unsigned char *text;     // gzip: inflated bytes
  size_t size_hint;        // bytes a plain regular file holds, 0 when unknown
};

// Starts reading the open descriptor fd; the reader then owns it.
void StartReading(InputReader *reader, int fd, const char *name);

// Points *block at the next bytes of the input's content and returns their
// count; 0 at the end of the input.
size_t NextBlock(InputReader *reader, const unsigned char **block);

// Closes the descriptor (standard input stays open) and frees the buffers.
void FinishReading(InputReader *reader);

#endif
