/*
 * Checks that an input reader returns exactly the bytes of plain files, of gzip data in one or
 * more members and of pipes, and that damaged or unreadable input ends the process with status 255
 * and a message. Reading goes through one helper that starts the reader, joins its blocks until a
 * length of 0 comes back, then finishes it. Contents are seeded random bytes, so a failing run can
 * be repeated.
 */
#include "input/reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "input_support.h"

namespace {

using testing::ExitedWithCode;

// The name appears in the reader's error messages, which the exit tests match in full. Appending
// by length keeps zero bytes in the content.
std::string ReadAll(int fd, const char *name = "input") {
  InputReader reader;
  StartReading(&reader, fd, name);
  std::string content;
  const unsigned char *block;
  while (size_t n = NextBlock(&reader, &block)) content.append(reinterpret_cast<const char *>(block), n);
  FinishReading(&reader);
  return content;
}

std::string ReadFile(const std::string &path) { return ReadAll(open(path.c_str(), O_RDONLY), path.c_str()); }

// Every byte value, seeded pseudo-random, n bytes.
std::string RandomBytes(size_t n, unsigned seed) {
  // Random bytes hardly compress, so a packed 3 MiB content stays about 3 MiB and the gzip cases
  // also span several reads.
  std::mt19937 rng(seed);
  std::string bytes(n, '\0');
  for (char &b : bytes) b = char(rng() & 0xff);
  return bytes;
}

TEST(InputReader, PlainFileIsHandedOutAsItIs) {
  std::string content = RandomBytes(3 << 20, 1);  // three read blocks
  content[0] = 0x1f;                              // one magic byte alone is not gzip
  // Fixed so that the random second byte cannot happen to be 0x8b, which would complete the gzip
  // magic.
  content[1] = 'A';
  std::string path = WriteTestFile("plain.bin", content);
  EXPECT_EQ(ReadFile(path), content);
  EXPECT_EQ(ReadFile(WriteTestFile("one.bin", "\x1f")), "\x1f");
  EXPECT_EQ(ReadFile(WriteTestFile("empty.bin", "")), "");
  InputReader reader;
  StartReading(&reader, open(path.c_str(), O_RDONLY), "plain.bin");
  // The hint is already set before any block is read: here 3 << 20, or 3145728.
  EXPECT_EQ(reader.size_hint, content.size());
  FinishReading(&reader);
}

TEST(InputReader, GzipIsInflatedWhateverTheName) {
  std::string content = RandomBytes(3 << 20, 2);
  EXPECT_EQ(ReadFile(WriteTestFile("packed.fa", Gzip(content))), content);
  EXPECT_EQ(ReadFile(WriteTestFile("packed_empty", Gzip(""))), "");
  // Members one after the other, as bgzip writes them, with its empty
  // closing member: one content, the members' contents in order.
  std::string members = Gzip("ACGT\n") + Gzip(">r\n") + Gzip(content) + Gzip("");
  // ReadAll stops at the first length of 0, so the end of a member must not look like the end of
  // the input.
  EXPECT_EQ(ReadFile(WriteTestFile("members.gz", members)), "ACGT\n>r\n" + content);
}

TEST(InputReader, PipesGiveTheSameBytesAsFiles) {
  std::string content = RandomBytes(700000, 3);
  for (bool packed : {false, true}) {
    std::string sent = packed ? Gzip(content.substr(0, 300000)) + Gzip(content.substr(300000)) : content;
    // Written in pieces of 1 to 5000 bytes, the first ones alone, so the
    // magic bytes and the members straddle reads.
    EXPECT_EQ(ReadAll(PipeFrom(sent, 5000, 4)), content) << packed;
  }
}

TEST(InputReader, CorruptOrTruncatedGzipEndsTheRun) {
  std::string content = RandomBytes(200000, 5);
  std::string packed = Gzip(content);
  std::string flipped = packed;
  // Changes bits but not the length, so the expected word is "corrupt", not "truncated".
  flipped[packed.size() / 2] ^= 0x55;
  std::string bad_check = packed;
  // The trailer is four CRC bytes, then four length bytes; size - 6 is the third CRC byte, so the
  // data itself still inflates.
  bad_check[packed.size() - 6] ^= 1;  // the CRC of the trailer
  struct Case {
    const char *name;
    std::string bytes, message;
  } cases[] = {
      {"cut.gz", packed.substr(0, packed.size() - 4), "truncated"},
      {"cut_header.gz", packed.substr(0, 6), "truncated"},
      {"magic_only.gz", "\x1f\x8b", "truncated"},
      {"cut_second.gz", packed + packed.substr(0, 100), "truncated"},
      {"flipped.gz", flipped, "corrupt"},
      {"crc.gz", bad_check, "corrupt"},
      {"garbage.gz", packed + ">r\nACGT\n", "corrupt"},
      {"method.gz", std::string("\x1f\x8b\x07\x00", 4) + std::string(20, 'x'), "corrupt"},
  };
  for (const Case &c : cases) {
    std::string path = WriteTestFile(c.name, c.bytes);
    // The read runs in a child process, so its exit does not stop the loop.
    EXPECT_EXIT(ReadFile(path), ExitedWithCode(255),
                testing::Eq("* \"" + path + "\" is a " + c.message + " gzip file\n"))
        << c.name;
  }
}

TEST(InputReader, OpenInputAndReadErrors) {
  EXPECT_EQ(OpenInput("-"), STDIN_FILENO);
  EXPECT_TRUE(IsStandardInput("-"));
  EXPECT_FALSE(IsStandardInput("-a"));
  // Cleared first so that ENOENT can only come from the call below.
  errno = 0;
  EXPECT_EQ(OpenInput("/nonexistent_qarn/x.fa"), -1);
  EXPECT_EQ(errno, ENOENT);
  // A directory opens but cannot be read.
  EXPECT_EXIT(ReadAll(OpenInput("/tmp"), "/tmp"), ExitedWithCode(255),
              testing::Eq("* unable to open \"/tmp\": errno = " + std::to_string(EISDIR) + " \n"));
}

}  // namespace
