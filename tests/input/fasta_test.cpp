#include "input/fasta.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using testing::ExitedWithCode;

const std::string &TempDir() {
  static std::string dir = [] {
    char name[] = "/tmp/qarn_fasta_XXXXXX";
    return std::string(mkdtemp(name));
  }();
  return dir;
}

// Writes content (bytes as given) to a fresh file and returns its path.
std::string WriteFile(const std::string &name, const std::string &content) {
  std::string path = TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

struct CodedSet {
  std::vector<char> codes;
  std::vector<std::string> names;
  std::vector<int> sizes, starts;
};

CodedSet Load(const std::string &path) {
  char *data = nullptr;
  int length = -1, records = -1;
  char **names = nullptr;
  int *sizes = nullptr, *starts = nullptr;
  EXPECT_EQ(CreateData(path.c_str(), &data, &length, &records, &names, &sizes, &starts), 0);
  CodedSet set;
  set.codes.assign(data, data + length);
  for (int j = 0; j < records; j++) {
    set.names.push_back(names[j]);
    set.sizes.push_back(sizes[j]);
    set.starts.push_back(starts[j]);
  }
  return set;
}

TEST(CreateData, FileWithoutHeaderIsOneRecordNamedByTheFile) {
  std::string path = WriteFile("plain.fa", "ACGT\n");
  CodedSet set = Load(path);
  EXPECT_EQ(set.codes, Codes("ACGT"));
  EXPECT_EQ(set.codes, (std::vector<char>{0, 3, 2, 1}));
  EXPECT_EQ(set.names, std::vector<std::string>{path});
  EXPECT_EQ(set.sizes, std::vector<int>{4});
  EXPECT_EQ(set.starts, std::vector<int>{0});
}

TEST(CreateData, AllSixteenLettersInEitherCaseOthersSkipped) {
  CodedSet set = Load(WriteFile("letters.fa", "ATGCYSUNRMWDHVKB\natgcysunrmwdhvkb\nEFIJLOPQXZ*-. 0123\tacgu\r\n"));
  std::vector<char> expected;
  for (int round = 0; round < 2; round++)
    for (char c = 0; c < 16; c++) expected.push_back(c);
  for (char c : {0, 3, 2, 6}) expected.push_back(c);
  EXPECT_EQ(set.codes, expected);
  EXPECT_EQ(Load(WriteFile("skip.fa", "AC-GT 12\nNN\n")).codes.size(), 6u);
}

TEST(CreateData, RecordTables) {
  CodedSet two = Load(WriteFile("two.fa", ">a x\nAC\n>b\nGTT\n"));
  EXPECT_EQ(two.names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(two.sizes, (std::vector<int>{2, 3}));
  EXPECT_EQ(two.starts, (std::vector<int>{0, 2}));
  EXPECT_EQ(two.codes, Codes("ACGTT"));

  // Letters before the first header count in the length but in no record.
  CodedSet lead = Load(WriteFile("lead.fa", "AC\n>r\nGT\n"));
  EXPECT_EQ(lead.codes.size(), 4u);
  EXPECT_EQ(lead.names, std::vector<std::string>{"r"});
  EXPECT_EQ(lead.sizes, std::vector<int>{2});
  EXPECT_EQ(lead.starts, std::vector<int>{2});

  // A '>' inside a sequence line opens a record whose header is the rest of the line;
  // a header without letters is a record of length 0.
  CodedSet mid = Load(WriteFile("mid.fa", ">first\nAAA>second one\nCC\n>empty\n>last\nG\n"));
  EXPECT_EQ(mid.names, (std::vector<std::string>{"first", "second", "empty", "last"}));
  EXPECT_EQ(mid.sizes, (std::vector<int>{3, 2, 0, 1}));
  EXPECT_EQ(mid.starts, (std::vector<int>{0, 3, 5, 5}));
}

TEST(CreateData, HeaderNames) {
  // The last header without a line end keeps its whole name; a lone final '>' gives "".
  CodedSet end = Load(WriteFile("end.fa", ">a\nAC\n>last"));
  EXPECT_EQ(end.names, (std::vector<std::string>{"a", "last"}));
  EXPECT_EQ(end.sizes, (std::vector<int>{2, 0}));
  EXPECT_EQ(Load(WriteFile("lone.fa", ">a\nAC\n>")).names, (std::vector<std::string>{"a", ""}));
  // CRLF line ends: the carriage return is not part of the name, nor a letter.
  CodedSet crlf = Load(WriteFile("crlf.fa", ">r1 desc\r\nAC\r\nGT\r\n>r2\r\nA\r\n"));
  EXPECT_EQ(crlf.names, (std::vector<std::string>{"r1", "r2"}));
  EXPECT_EQ(crlf.sizes, (std::vector<int>{4, 1}));
  // Cut at the first blank only; a tab stays in the name; a NUL ends it.
  const char blank_file[] = ">  lead\nA\n>x\ty z\nC\n>p\0q\nG\n";
  CodedSet blanks = Load(WriteFile("blanks.fa", std::string(blank_file, sizeof blank_file - 1)));
  EXPECT_EQ(blanks.names, (std::vector<std::string>{"", "x\ty", "p"}));
  EXPECT_EQ(blanks.codes, Codes("ACG"));
}

TEST(CreateData, LongHeaderLineIsCutAndItsRestIsNotSequence) {
  // 300 letters on the header line: the name keeps 254, the rest of the line is skipped.
  std::string long_name(300, 'N');
  CodedSet set = Load(WriteFile("long.fa", ">" + long_name + "\nAC\n>b\nG\n"));
  ASSERT_EQ(set.names.size(), 2u);
  EXPECT_EQ(set.names[0], std::string(254, 'N'));
  EXPECT_EQ(set.codes, Codes("ACG"));
  EXPECT_EQ(set.sizes, (std::vector<int>{2, 1}));
  // At the buffer's edge: 254 and 255 characters before the line end.
  for (int n : {253, 254, 255, 256}) {
    CodedSet edge = Load(WriteFile("edge.fa", ">" + std::string(n, 'T') + "\r\nGG\n"));
    EXPECT_EQ(edge.names[0], std::string(n < 254 ? n : 254, 'T')) << n;
    EXPECT_EQ(edge.codes, Codes("GG")) << n;
  }
}

TEST(CreateData, BinaryBytesAreSkippedWithoutHarm) {
  std::string bytes;
  for (int b = 0; b < 256; b++)
    if (b != '>') bytes.push_back(char(b));  // 32 letters: A-Z and a-z minus the unused ones
  CodedSet set = Load(WriteFile("binary.bin", bytes + bytes));
  EXPECT_EQ(set.codes.size(), 64u);
  EXPECT_EQ(set.sizes, std::vector<int>{64});
}

TEST(CreateData, AbsentOutputsAreNotStored) {
  char *data = nullptr;
  int length = 0;
  EXPECT_EQ(CreateData(WriteFile("absent.fa", ">a\nAC\n>b\nG\n").c_str(), &data, &length, nullptr, nullptr,
                       nullptr, nullptr),
            0);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::vector<char>(data, data + length), Codes("ACG"));
}

TEST(CreateData, FailuresEndTheRunWithTheirMessage) {
  struct Case {
    const char *name, *content;
  } empties[] = {{"empty.fa", ""}, {"headers.fa", ">a\n>b TTT\n>c"}, {"noletters.fa", "12 -- **\n\n"}};
  for (const Case &c : empties) {
    std::string path = WriteFile(c.name, c.content);
    EXPECT_EXIT(Load(path), ExitedWithCode(255), testing::Eq("* \"" + path + "\" is empty\n")) << c.name;
  }
  std::string missing = TempDir() + "/missing.fa";
  EXPECT_EXIT(Load(missing), ExitedWithCode(255),
              testing::Eq("* unable to open \"" + missing + "\": errno = " + std::to_string(ENOENT) + " \n"));
  // A directory opens but cannot be read: reported, not taken for an empty file.
  EXPECT_EXIT(Load(TempDir()), ExitedWithCode(255),
              testing::Eq("* unable to open \"" + TempDir() + "\": errno = " + std::to_string(EISDIR) + " \n"));
}

TEST(Count, AddsBaseCountsOnly) {
  std::vector<char> codes{0, 3, 2, 1, 7, 1};
  unsigned a = 10, t = 20, g = 30, c = 40;
  EXPECT_EQ(count(codes.data(), int(codes.size()), &a, &t, &g, &c), 0);
  EXPECT_EQ(a, 11u);
  EXPECT_EQ(t, 22u);
  EXPECT_EQ(g, 31u);
  EXPECT_EQ(c, 41u);
}

TEST(ReverseComplement, FlipsTheLowBitInReverseOrder) {
  std::vector<char> codes{0, 3, 2, 1, 7};
  char *reverse = nullptr;
  EXPECT_EQ(CreateReverseComplement(codes.data(), 5, &reverse), 0);
  EXPECT_EQ(std::vector<char>(reverse, reverse + 5), (std::vector<char>{6, 0, 3, 2, 1}));  // N pairs with U
  std::vector<char> all;
  for (char c = 0; c < 16; c++) all.push_back(c);
  EXPECT_EQ(CreateReverseComplement(all.data(), 16, &reverse), 0);
  // A/T G/C Y/S U/N R/M W/D H/V K/B
  EXPECT_EQ(std::vector<char>(reverse, reverse + 16),
            (std::vector<char>{14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1}));
  free(reverse);
}

}  // namespace
