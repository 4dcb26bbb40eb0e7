#include "input/fasta.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "driver/fatal.h"
#include "input_support.h"
#include "test_support.h"

namespace {

using testing::ExitedWithCode;

struct CodedSet {
  std::vector<char> codes;
  std::vector<std::string> names;
  std::vector<int> sizes, starts;
};

// The set a reader (CreateData or CreateDataFromInput with its first
// arguments bound) makes, copied out and released.
template <typename Reader>
CodedSet LoadWith(Reader read) {
  char *data = nullptr;
  int length = -1, records = -1;
  char **names = nullptr;
  int *sizes = nullptr, *starts = nullptr;
  EXPECT_EQ(read(&data, &length, &records, &names, &sizes, &starts), 0);
  CodedSet set;
  set.codes.assign(data, data + length);
  for (int j = 0; j < records; j++) {
    set.names.push_back(names[j]);
    set.sizes.push_back(sizes[j]);
    set.starts.push_back(starts[j]);
  }
  FreeCodedSet(data, records, names, sizes, starts);
  return set;
}

CodedSet Load(const std::string &path) {
  return LoadWith([&](auto... outputs) { return CreateData(path.c_str(), outputs...); });
}

TEST(CreateData, FileWithoutHeaderIsOneRecordNamedByTheFile) {
  std::string path = WriteTestFile("plain.fa", "ACGT\n");
  CodedSet set = Load(path);
  EXPECT_EQ(set.codes, Codes("ACGT"));
  EXPECT_EQ(set.codes, (std::vector<char>{0, 3, 2, 1}));
  EXPECT_EQ(set.names, std::vector<std::string>{path});
  EXPECT_EQ(set.sizes, std::vector<int>{4});
  EXPECT_EQ(set.starts, std::vector<int>{0});
}

TEST(CreateData, AllSixteenLettersInEitherCaseOthersSkipped) {
  CodedSet set = Load(WriteTestFile("letters.fa", "ATGCYSUNRMWDHVKB\natgcysunrmwdhvkb\nEFIJLOPQXZ*-. 0123\tacgu\r\n"));
  std::vector<char> expected;
  for (int round = 0; round < 2; round++)
    for (char c = 0; c < 16; c++) expected.push_back(c);
  for (char c : {0, 3, 2, 6}) expected.push_back(c);
  EXPECT_EQ(set.codes, expected);
  EXPECT_EQ(Load(WriteTestFile("skip.fa", "AC-GT 12\nNN\n")).codes.size(), 6u);
}

TEST(CreateData, RecordTables) {
  CodedSet two = Load(WriteTestFile("two.fa", ">a x\nAC\n>b\nGTT\n"));
  EXPECT_EQ(two.names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(two.sizes, (std::vector<int>{2, 3}));
  EXPECT_EQ(two.starts, (std::vector<int>{0, 2}));
  EXPECT_EQ(two.codes, Codes("ACGTT"));

  // Letters before the first header count in the length but in no record.
  CodedSet lead = Load(WriteTestFile("lead.fa", "AC\n>r\nGT\n"));
  EXPECT_EQ(lead.codes.size(), 4u);
  EXPECT_EQ(lead.names, std::vector<std::string>{"r"});
  EXPECT_EQ(lead.sizes, std::vector<int>{2});
  EXPECT_EQ(lead.starts, std::vector<int>{2});

  // A '>' inside a sequence line opens a record whose header is the rest of the line;
  // a header without letters is a record of length 0.
  CodedSet mid = Load(WriteTestFile("mid.fa", ">first\nAAA>second one\nCC\n>empty\n>last\nG\n"));
  EXPECT_EQ(mid.names, (std::vector<std::string>{"first", "second", "empty", "last"}));
  EXPECT_EQ(mid.sizes, (std::vector<int>{3, 2, 0, 1}));
  EXPECT_EQ(mid.starts, (std::vector<int>{0, 3, 5, 5}));
}

TEST(CreateData, HeaderNames) {
  // The last header without a line end keeps its whole name; a lone final
  // '>' has no word: it is named by its record number.
  CodedSet end = Load(WriteTestFile("end.fa", ">a\nAC\n>last"));
  EXPECT_EQ(end.names, (std::vector<std::string>{"a", "last"}));
  EXPECT_EQ(end.sizes, (std::vector<int>{2, 0}));
  EXPECT_EQ(Load(WriteTestFile("lone.fa", ">a\nAC\n>")).names, (std::vector<std::string>{"a", "unnamed_2"}));
  // CRLF line ends: the carriage return is not part of the name, nor a letter.
  CodedSet crlf = Load(WriteTestFile("crlf.fa", ">r1 desc\r\nAC\r\nGT\r\n>r2\r\nA\r\n"));
  EXPECT_EQ(crlf.names, (std::vector<std::string>{"r1", "r2"}));
  EXPECT_EQ(crlf.sizes, (std::vector<int>{4, 1}));
  // Cut at the first blank only; a tab stays in the name.
  CodedSet blanks = Load(WriteTestFile("blanks.fa", ">  lead\nA\n>x\ty z\nC\n"));
  EXPECT_EQ(blanks.names, (std::vector<std::string>{"lead", "x\ty"}));
  EXPECT_EQ(blanks.codes, Codes("AC"));
}

// A name that would be empty or start with white space is the header's
// first word after its blanks and tabs, or unnamed_N for record N when the
// header has no word; repeated names stay as they are.
TEST(CreateData, HeadersWithoutALeadingWord) {
  const struct {
    const char *header;
    const char *name;
  } cases[] = {
      {"> human mito", "human"}, {">\tchr1 x", "chr1"},  {">  \t two\tthree", "two"}, {">", "unnamed_2"},
      {"> \t ", "unnamed_2"},    {">\r", "unnamed_2"},   {">\v", "unnamed_2"},         {">a", "a"},
  };
  for (const auto &c : cases) {
    CodedSet set = Load(WriteTestFile("word.fa", std::string(">a\nAC\n") + c.header + "\nGT\n"));
    EXPECT_EQ(set.names, (std::vector<std::string>{"a", c.name})) << c.header;
  }
}

TEST(CreateData, LongHeaderLineIsCutAndItsRestIsNotSequence) {
  // 300 letters on the header line: the name keeps 254, the rest of the line is skipped.
  std::string long_name(300, 'N');
  CodedSet set = Load(WriteTestFile("long.fa", ">" + long_name + "\nAC\n>b\nG\n"));
  ASSERT_EQ(set.names.size(), 2u);
  EXPECT_EQ(set.names[0], std::string(254, 'N'));
  EXPECT_EQ(set.codes, Codes("ACG"));
  EXPECT_EQ(set.sizes, (std::vector<int>{2, 1}));
  // At the buffer's edge: 254 and 255 characters before the line end.
  for (int n : {253, 254, 255, 256}) {
    CodedSet edge = Load(WriteTestFile("edge.fa", ">" + std::string(n, 'T') + "\r\nGG\n"));
    EXPECT_EQ(edge.names[0], std::string(n < 254 ? n : 254, 'T')) << n;
    EXPECT_EQ(edge.codes, Codes("GG")) << n;
  }
}

TEST(CreateData, StrayBytesAreSkippedWithoutHarm) {
  // Digits, gap and stop signs, other letters, a few high bytes: skipped.
  CodedSet set = Load(WriteTestFile("stray.fa", ">r \xc3\xa9t\xc3\xa9\n  1 AC-GT*\n 11 xx\xc3\xa9N.n\n"));
  EXPECT_EQ(set.codes, Codes("ACGTNN"));
  EXPECT_EQ(set.names, std::vector<std::string>{"r"});
  // Foreign bytes up to half of the bytes outside header lines.
  EXPECT_EQ(Load(WriteTestFile("half.fa", ">\x80\x81\x82\x83\x84\nAC\x80\x81")).codes, Codes("AC"));
  EXPECT_EQ(Load(WriteTestFile("halfnl.fa", "%%A\n")).codes, Codes("A"));
}

TEST(CreateData, PlainlyNotFastaIsRefused) {
  std::string all_bytes;
  for (int b = 0; b < 256; b++) all_bytes.push_back(char(b));
  std::string high_bytes;
  for (int b = 128; b < 256; b++) high_bytes.push_back(char(b));
  std::string long_file = ">r\n" + std::string(100000, 'A') + "\n";
  struct Case {
    const char *name;
    std::string content;
  } cases[] = {
      {"binary.bin", all_bytes + all_bytes},
      {"high.bin", high_bytes},
      {"nul_in_sequence.fa", long_file + std::string(1, '\0') + "ACGT\n"},
      {"nul_in_header.fa", std::string(">p\0q\nACGT\n", 10)},
      {"utf16.fa", std::string(">\0r\0\n\0A\0C\0", 10)},
      {"just_over_half.fa", ">r\nAC%%%"},
      {"gzip_in_gzip.gz", Gzip(Gzip(long_file))},
      {"pdf.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Length 60 /Filter /FlateDecode >>\nstream\n" +
                      Gzip(std::string(3000, 'q')).substr(10) + "\nendstream\nendobj\n"},
  };
  for (const Case &c : cases) {
    std::string path = WriteTestFile(c.name, c.content);
    EXPECT_EXIT(Load(path), ExitedWithCode(255), testing::Eq("* \"" + path + "\" is not a FASTA file\n"))
        << c.name;
  }
}

// The coded set of content as the two-pass reading of the format defines
// it: the oracle of the one-pass reader.
CodedSet ReferenceSet(const std::string &content, const std::string &file_name) {
  CodedSet set;
  size_t at = 0;
  int begin = 0;
  bool headers = false;
  while (at < content.size()) {
    char c = content[at++];
    if (c == '>') {
      if (headers) set.sizes.push_back(int(set.codes.size()) - begin);
      headers = true;
      begin = int(set.codes.size());
      set.starts.push_back(begin);
      size_t line_end = content.find('\n', at);
      size_t stop = line_end == std::string::npos ? content.size() : line_end + 1;
      std::string line = content.substr(at, std::min<size_t>(255, stop - at));
      if (!line.empty() && line.back() == '\n') line.pop_back();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      line = line.substr(0, 254);
      if (line.empty() || isspace((unsigned char)line[0])) {
        size_t word = line.find_first_not_of(" \t");
        line = word == std::string::npos ? "" : line.substr(word);
        line = line.substr(0, line.find_first_of(" \t\n\v\f\r"));
        if (line.empty()) line = "unnamed_" + std::to_string(set.starts.size());
      }
      set.names.push_back(line.substr(0, line.find(' ')));
      at = stop;
    } else if (const char *letter = c ? strchr("ATGCYSUNRMWDHVKBatgcysunrmwdhvkb", c) : nullptr) {
      set.codes.push_back(char(Codes(std::string(1, char(toupper(*letter))))[0]));
    }
  }
  if (headers) {
    set.sizes.push_back(int(set.codes.size()) - begin);
  } else {
    set.names.push_back(file_name);
    set.sizes.push_back(int(set.codes.size()));
    set.starts.push_back(0);
  }
  return set;
}

// Seeded FASTA-like text: records with long, CRLF and empty headers, '>' in
// sequence lines, both cases and a few stray characters.
std::string RandomFasta(unsigned seed, size_t letters) {
  std::mt19937 rng(seed);
  const std::string alphabet = "ACGTACGTACGTacgtNnRYKMSWBDHVU-*. 12\r";
  std::string text = seed % 2 ? "" : "ACGTN\n";  // letters before the first header
  while (text.size() < letters) {
    text += ">";
    size_t header = rng() % 5 == 0 ? 240 + rng() % 40 : rng() % 30;
    for (size_t k = 0; k < header; k++) text += char(rng() % 3 ? 'a' + rng() % 26 : " >\t"[rng() % 3]);
    text += rng() % 4 ? "\n" : "\r\n";
    size_t length = rng() % 4 == 0 ? 0 : rng() % 5000;
    for (size_t k = 0; k < length; k++) text += k % 60 == 59 ? '\n' : alphabet[rng() % alphabet.size()];
    text += "\n";
  }
  return text;
}

bool SameSet(const CodedSet &a, const CodedSet &b) {
  return a.codes == b.codes && a.names == b.names && a.sizes == b.sizes && a.starts == b.starts;
}

CodedSet LoadFd(int fd, const std::string &name) {
  return LoadWith([&](auto... outputs) { return CreateDataFromInput(fd, name.c_str(), outputs...); });
}

TEST(CreateData, OnePassOverPipesAndGzipGivesTheFileSet) {
  for (unsigned seed = 1; seed <= 6; seed++) {
    // Past the 1 MiB read and inflate blocks for the last seeds, so that
    // headers and lines straddle blocks as well as pipe pieces.
    std::string text = RandomFasta(seed, seed <= 3 ? 20000 : 2500000);
    std::string path = WriteTestFile("random.fa", text);
    CodedSet expected = ReferenceSet(text, path);
    CodedSet from_file = Load(path);
    EXPECT_TRUE(SameSet(from_file, expected)) << "seed " << seed;
    EXPECT_TRUE(SameSet(Load(WriteTestFile("random.fa.gz", Gzip(text))), from_file)) << "seed " << seed;
    CodedSet piped = LoadFd(PipeFrom(text, 3000, seed), path);
    EXPECT_TRUE(SameSet(piped, from_file)) << "seed " << seed;
    std::string members = Gzip(text.substr(0, text.size() / 3)) + Gzip(text.substr(text.size() / 3));
    EXPECT_TRUE(SameSet(LoadFd(PipeFrom(members, 70000, seed), path), from_file)) << "seed " << seed;
  }
}

TEST(CreateData, GzipFailuresAndEmptyInputs) {
  std::string packed = Gzip(">r\nACGT\n");
  std::string cut = WriteTestFile("cut.fa.gz", packed.substr(0, packed.size() - 3));
  EXPECT_EXIT(Load(cut), ExitedWithCode(255), testing::Eq("* \"" + cut + "\" is a truncated gzip file\n"));
  std::string empty = WriteTestFile("empty.gz", Gzip(""));
  EXPECT_EXIT(Load(empty), ExitedWithCode(255), testing::Eq("* \"" + empty + "\" is empty\n"));
  EXPECT_EXIT(LoadFd(PipeFrom("", 1, 1), "-"), ExitedWithCode(255), testing::Eq("* \"-\" is empty\n"));
}

TEST(CreateData, AbsentOutputsAreNotStored) {
  char *data = nullptr;
  int length = 0;
  EXPECT_EQ(CreateData(WriteTestFile("absent.fa", ">a\nAC\n>b\nG\n").c_str(), &data, &length, nullptr, nullptr,
                       nullptr, nullptr),
            0);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::vector<char>(data, data + length), Codes("ACG"));
  free(data);
}

TEST(CreateData, FailuresEndTheRunWithTheirMessage) {
  struct Case {
    const char *name, *content;
  } empties[] = {{"empty.fa", ""}, {"headers.fa", ">a\n>b TTT\n>c"}, {"noletters.fa", "12 -- **\n\n"}};
  for (const Case &c : empties) {
    std::string path = WriteTestFile(c.name, c.content);
    EXPECT_EXIT(Load(path), ExitedWithCode(255), testing::Eq("* \"" + path + "\" is empty\n")) << c.name;
  }
  std::string missing = InputTestDir() + "/missing.fa";
  EXPECT_EXIT(Load(missing), ExitedWithCode(255),
              testing::Eq("* unable to open \"" + missing + "\": errno = " + std::to_string(ENOENT) + " \n"));
  // A directory opens but cannot be read: reported, not taken for an empty file.
  EXPECT_EXIT(Load(InputTestDir()), ExitedWithCode(255),
              testing::Eq("* unable to open \"" + InputTestDir() + "\": errno = " + std::to_string(EISDIR) + " \n"));
}

// A FASTQ file is read as the FASTA file of its records: the name from the
// '@' line, the letters of the sequence lines; the '+' and quality lines
// add nothing, whatever their first letter.
TEST(CreateData, FastqGivesTheSetOfTheSameRecordsInFasta) {
  const std::string long_name(300, 'q');
  struct Case {
    const char *what;
    std::string fastq, fasta;
  } cases[] = {
      {"four lines", "@r1 read one\nACGT\n+\nIIII\n", ">r1\nACGT\n"},
      {"multi-line, qualities starting with @ and +", "@a\nAC\nGT\n+a\n@I\n+I\n@b\nT\n+\n@\n", ">a\nACGT\n>b\nT\n"},
      {"CRLF", "@a x\r\nACGT\r\nAC\r\n+\r\nIIII\r\nII\r\n", ">a\nACGTAC\n"},
      {"blank lines, no last line end", "\n \n@a\nAC\n+\nII\n\n\n@b\nG\n+\nI", ">a\nAC\n>b\nG\n"},
      {"records without bases", "@e\n\n+\n\n@f\n+\n@g\nAC\n+\nII\n", ">e\n>f\n>g\nAC\n"},
      {"other letters skipped but matched by qualities", "@r\nacgNRx.-\n+\nIIIIIIII\n", ">r\nacgNR\n"},
      {"empty name, long name", "@\nAC\n+\nII\n@" + long_name + "\nG\n+\nI\n", ">\nAC\n>" + long_name + "\nG\n"},
  };
  for (const Case &c : cases) {
    CodedSet fastq = Load(WriteTestFile("reads.fq", c.fastq));
    EXPECT_TRUE(SameSet(fastq, Load(WriteTestFile("reads.fa", c.fasta)))) << c.what;
  }
}

// Seeded FASTQ records and the FASTA text of the same records: line breaks
// in sequences and qualities, quality lines that start with '@' or '+',
// CRLF records, records without bases, headers of every length.
void RandomFastq(unsigned seed, size_t letters, std::string *fastq, std::string *fasta) {
  std::mt19937 rng(seed);
  const std::string alphabet = "ACGTACGTacgtNRY-.";
  while (fastq->size() < letters) {
    const char *eol = rng() % 5 ? "\n" : "\r\n";
    std::string name;
    size_t header = rng() % 6 == 0 ? 240 + rng() % 40 : rng() % 20;
    for (size_t k = 0; k < header; k++) name += char('a' + rng() % 26);
    *fastq += "@" + name + " desc" + eol;
    *fasta += ">" + name + " desc\n";
    size_t length = rng() % 5 == 0 ? 0 : rng() % 3000, width = 1 + rng() % 100;
    std::string sequence;
    for (size_t k = 0; k < length; k++) sequence += alphabet[rng() % alphabet.size()];
    for (size_t k = 0; k < length; k += width) *fastq += sequence.substr(k, width) + eol;
    *fasta += sequence + "\n";
    *fastq += std::string(rng() % 2 ? "+" + name : "+") + eol;
    width = 1 + rng() % 100;
    for (size_t k = 0; k < length; k += width) {
      size_t n = std::min(width, length - k);
      std::string line(n, 'I');
      line[0] = "@+I"[rng() % 3];
      *fastq += line + eol;
    }
  }
}

TEST(CreateData, FastqInOnePassOverPipesAndGzip) {
  for (unsigned seed = 1; seed <= 4; seed++) {
    std::string fastq, fasta;
    RandomFastq(seed, seed <= 2 ? 20000 : 1500000, &fastq, &fasta);
    CodedSet expected = Load(WriteTestFile("random.fa", fasta));
    EXPECT_TRUE(SameSet(Load(WriteTestFile("random.fq", fastq)), expected)) << "seed " << seed;
    EXPECT_TRUE(SameSet(Load(WriteTestFile("random.fq.gz", Gzip(fastq))), expected)) << "seed " << seed;
    EXPECT_TRUE(SameSet(LoadFd(PipeFrom(fastq, seed <= 2 ? 7 : 3000, seed), "-"), expected)) << "seed " << seed;
  }
}

// With Fatal throwing (a process that goes on after a refused input), a
// refusal at any stage of the reading leaves the descriptor closed; its
// buffers are released too, which the leak checker of the fuzz runs sees.
TEST(CreateData, RefusalInTheThrowingModeClosesTheInput) {
  SetFatalMode(FatalMode::kThrow);
  std::string packed = Gzip(">r\nACGT\n");
  const std::string contents[] = {"", ">a\n>b\n", std::string(">a\nAC\0GT\n", 10), "\x01\x02\x03\x04\n",
                                  packed.substr(0, packed.size() - 3), "@r\nACGT\n+\nII\n", "@r\nAC",
                                  "@r\nAC\n+\nII\nII\n"};
  for (const std::string &content : contents) {
    int fd = open(WriteTestFile("refused.fa", content).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char *data = nullptr;
    int length = 0;
    EXPECT_THROW(CreateDataFromInput(fd, "refused.fa", &data, &length, nullptr, nullptr, nullptr, nullptr),
                 FatalExit);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << testing::PrintToString(content);
  }
  SetFatalMode(FatalMode::kExit);
}

TEST(Count, AddsBaseCountsOnly) {
  std::vector<char> codes{0, 3, 2, 1, 7, 1};
  unsigned a = 10, t = 20, g = 30, c = 40;
  EXPECT_EQ(fasta::count(codes.data(), int(codes.size()), &a, &t, &g, &c), 0);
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
  free(reverse);
  std::vector<char> all;
  for (char c = 0; c < 16; c++) all.push_back(c);
  EXPECT_EQ(CreateReverseComplement(all.data(), 16, &reverse), 0);
  // A/T G/C Y/S U/N R/M W/D H/V K/B
  EXPECT_EQ(std::vector<char>(reverse, reverse + 16),
            (std::vector<char>{14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1}));
  free(reverse);
}

}  // namespace
