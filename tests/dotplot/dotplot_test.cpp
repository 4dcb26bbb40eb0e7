// qarn-dotplot: the input parsers (qarn -d 2, BLAST tabular, PAF), the
// record tables, self-comparison detection, tick spacing and labels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "alignments.h"
#include "plot.h"
#include "records.h"
#include "svg.h"

namespace {

const char kQarnHeader[] =
    "# Fields: Query id, Subject id, % identity, alignment length, mismatches, gap openings, q. start, "
    "q. end, s. start, s. end, e-value, bit score\n";

// The parser reports trouble as text, and an empty string means success. The result's name
// pointers refer to the caller's string, so they hold only while that string lives. A caller that
// passes a temporary may use just the numbers.
AlignmentLine ParseTab(const std::string &line, bool qarn_report) {
  AlignmentLine out{};
  std::string problem = ParseTabularLine(line.data(), line.size(), qarn_report, out);
  EXPECT_EQ(problem, "") << line;
  return out;
}

// The outcome of one ReadText call, held by value so a test can look at it after the stream is
// closed. A true ok can still come with a nonempty set.self_problem, which is a finding about self
// comparison and not a read failure.
struct Read {
  bool ok;
  std::string error;
  AlignmentSet set;
};

// Runs the real reader on a string. The set comes by value, so a test can pass the same prepared
// record tables for several cases without one case changing the next. The name "in" is what the
// expected messages quote.
Read ReadText(const std::string &text, AlignmentFilter filter = {}, AlignmentSet set = {}) {
  Read r{false, "", std::move(set)};
  // The stream reads straight from the string's buffer, so text must outlive it; it is closed
  // before the function returns. The explicit size lets zero bytes through as data.
  FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  // Some C libraries refuse fmemopen with size 0, so empty input is read from a new temporary
  // file, which is at its end from the start.
  if (text.empty()) in = std::tmpfile();
  r.ok = ReadAlignments(in, "in", filter, r.set, r.error);
  std::fclose(in);
  return r;
}

// Puts content into a new file for the readers that take a path. The caller owns the file and has
// to remove it.
std::string WriteTemp(const std::string &content) {
  char path[] = "/tmp/dotplot_test_XXXXXX";
  int fd = mkstemp(path);
  FILE *f = fdopen(fd, "w");
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
  // The return builds a std::string from the local array, so the name mkstemp filled in survives
  // the call.
  return path;
}

}  // namespace

// qarn's reverse-strand line (query one below its forward-strand positions,
// subject one beyond both ends) and BLAST's line for the same alignment
// (query 798..900 on the forward strand against subject 423..321) give the
// same intervals. These are the inverted copy of examples/repeats.fa.
TEST(DotplotTabular, QarnReverseLineMeansTheBlastOne) {
  // Worked out for qarn: query 797..899 is one low, so it means 798..900, or [797, 900)
  // zero-based. Subject 424..320 is one too far at both ends, so it means 423..321, or [320, 423).
  // BLAST's line needs no such shift, and the flag is the one thing that tells the two apart.
  AlignmentLine qarn = ParseTab("repeats\trepeats\t97.12\t104\t3\t0\t797\t899\t424\t320\t4.3e-38\t144", true);
  AlignmentLine blast = ParseTab("repeats\trepeats\t97.12\t104\t3\t0\t798\t900\t423\t321\t4.3e-38\t144", false);
  for (const AlignmentLine *line : {&qarn, &blast}) {
    EXPECT_TRUE(line->alignment.reverse);
    EXPECT_EQ(line->alignment.q_from, 797u);
    EXPECT_EQ(line->alignment.q_to, 900u);
    EXPECT_EQ(line->alignment.s_from, 320u);
    EXPECT_EQ(line->alignment.s_to, 423u);
    // Length is column 4 as written, gaps included, so it can exceed the 103 bases the intervals
    // span.
    EXPECT_EQ(line->length, 104u);
    EXPECT_DOUBLE_EQ(line->evalue, 4.3e-38);
  }
}

TEST(DotplotTabular, ForwardLineIsOneBasedInclusive) {
  // The shift applies to reverse lines alone, so both settings of the flag must give the same
  // forward intervals: 97..300 becomes [96, 300), which lowers the start and keeps the end.
  for (bool qarn_report : {false, true}) {
    std::string text = "a\tb\t95.61\t205\t7\t2\t97\t300\t497\t698\t1.1e-74\t266";
    AlignmentLine line = ParseTab(text, qarn_report);  // names point into text
    EXPECT_FALSE(line.alignment.reverse);
    EXPECT_EQ(line.alignment.q_from, 96u);
    EXPECT_EQ(line.alignment.q_to, 300u);
    EXPECT_EQ(line.alignment.s_from, 496u);
    EXPECT_EQ(line.alignment.s_to, 698u);
    EXPECT_EQ(std::string(line.query_name, line.query_name_length), "a");
    EXPECT_EQ(std::string(line.subject_name, line.subject_name_length), "b");
  }
}

TEST(DotplotTabular, BrokenLinesSayWhatIsWrong) {
  // The messages carry no file name or line number, because ReadAlignments puts those in front.
  // Two pairs are easy to mix up: "-497" is not a whole number at all, while "0" is one but not a
  // valid one-based position; "low" and "-1" both fail as E-values, since an E-value cannot be
  // negative.
  struct Case {
    const char *line;
    const char *problem;
  } cases[] = {
      {"a\tb\t95\t205", "12 tab-separated columns expected, found 4"},
      {"a\tb\t95\t205\t7\t2\t97\t300\t497\t698\t1e-5\t266\textra", "12 tab-separated columns expected, found 13"},
      {"a\tb\t95\t205\t7\t2\tx97\t300\t497\t698\t1e-5\t266", "column 7 (q. start) is not a whole number"},
      {"a\tb\t95\t205\t7\t2\t97\t300\t-497\t698\t1e-5\t266", "column 9 (s. start) is not a whole number"},
      {"a\tb\t95\t205\t7\t2\t97\t300\t497\t698\tlow\t266", "column 11 (e-value) is not an E-value"},
      {"a\tb\t95\t205\t7\t2\t97\t300\t497\t698\t-1\t266", "column 11 (e-value) is not an E-value"},
      {"a\tb\t95\t205\t7\t2\t0\t300\t497\t698\t1e-5\t266", "column 7 (q. start) is not a position (1 or more)"},
      {"\tb\t95\t205\t7\t2\t97\t300\t497\t698\t1e-5\t266", "a record name is empty"},
  };
  for (const Case &c : cases) {
    AlignmentLine out{};
    EXPECT_EQ(ParseTabularLine(c.line, std::strlen(c.line), false, out), c.problem) << c.line;
  }
}

TEST(DotplotPaf, ZeroBasedHalfOpenWithStrandAndLengths) {
  // PAF intervals are already zero-based and half-open, so 0..400 goes through unchanged, and a
  // reverse hit keeps start below end, with the strand given by column 5. The two lines also show
  // that the columns after the twelfth are optional.
  std::string forward = "q1\t1000\t0\t400\t+\tt1\t2000\t100\t500\t390\t400\t60\ttp:A:P";
  std::string reverse = "q1\t1000\t600\t900\t-\tt1\t2000\t1200\t1500\t290\t300\t60";
  AlignmentLine f{}, r{};
  EXPECT_EQ(ParsePafLine(forward.data(), forward.size(), f), "");
  EXPECT_EQ(ParsePafLine(reverse.data(), reverse.size(), r), "");
  EXPECT_FALSE(f.alignment.reverse);
  EXPECT_EQ(f.alignment.q_from, 0u);
  EXPECT_EQ(f.alignment.q_to, 400u);
  EXPECT_EQ(f.alignment.s_from, 100u);
  EXPECT_EQ(f.alignment.s_to, 500u);
  EXPECT_EQ(f.query_length, 1000u);
  EXPECT_EQ(f.subject_length, 2000u);
  EXPECT_EQ(f.length, 400u);
  EXPECT_TRUE(r.alignment.reverse);
  // A negative number marks a missing E-value. Zero could not do this, because it is a real
  // E-value for very strong hits.
  EXPECT_LT(r.evalue, 0) << "a PAF line without an ev:f: tag carries no E-value";
  // qarn -d paf on examples/repeats.fa: the E-value in its ev:f: tag.
  std::string qarn_paf = "repeats\t1000\t797\t900\t-\trepeats\t1000\t320\t423\t100\t103\t255\tNM:i:3\t"
                         "AS:i:291\tev:f:4.25415e-38\tbs:f:144.08\tcg:Z:33=1X14=1X45=1X8=";
  AlignmentLine q{};
  EXPECT_EQ(ParsePafLine(qarn_paf.data(), qarn_paf.size(), q), "");
  EXPECT_DOUBLE_EQ(q.evalue, 4.25415e-38);
  EXPECT_EQ(q.alignment.q_from, 797u);
  EXPECT_EQ(q.alignment.s_to, 423u);
  // The line already ends in another tag, so the parser has to look past tags it does not use. A
  // malformed ev:f: value is an error and is not treated as missing.
  std::string bad_tag = forward + "\tev:f:many";
  EXPECT_EQ(ParsePafLine(bad_tag.data(), bad_tag.size(), q), "the ev:f: tag is not an E-value");
  // The query end 1001 is one past the record length 1000 in column 2. An end equal to the length
  // would fit, as the interval is half-open.
  std::string beyond = "q1\t1000\t600\t1001\t-\tt1\t2000\t1200\t1500\t290\t300\t60";
  EXPECT_EQ(ParsePafLine(beyond.data(), beyond.size(), r), "the query interval does not fit its record");
  std::string strand = "q1\t1000\t600\t900\t*\tt1\t2000\t1200\t1500\t290\t300\t60";
  EXPECT_EQ(ParsePafLine(strand.data(), strand.size(), r), "column 5 (strand) is not + or -");
}

TEST(DotplotInput, FormatOfTheFirstDataLine) {
  // kAuto as a result means that no format was recognized. The last four lines have too few
  // columns or no tabs, and the empty line must be handled as well.
  struct Case {
    const char *line;
    InputFormat format;
  } cases[] = {
      {"a\tb\t95.61\t205\t7\t2\t97\t300\t497\t698\t1.1e-74\t266", InputFormat::kTabular},
      {"q1\t1000\t0\t400\t+\tt1\t2000\t100\t500\t390\t400\t60", InputFormat::kPaf},
      {"q1\t1000\t0\t400\t-\tt1\t2000\t100\t500\t390\t400\t60\tNM:i:3\tcg:Z:400M", InputFormat::kPaf},
      {"*(97-300)(497-698) Ev: 1.1e-74 s: 203/201 f", InputFormat::kAuto},
      {"97\t300\t497\t698\t204\t202\tf", InputFormat::kAuto},
      {"0123456789", InputFormat::kAuto},
      {"", InputFormat::kAuto},
  };
  for (const Case &c : cases) EXPECT_EQ(DetectFormat(c.line, std::strlen(c.line)), c.format) << c.line;
}

// One report goes through detection, parsing, record collection and filtering. The second data
// line ends in CR LF, and the carriage return must not spoil its bit score.
TEST(DotplotInput, WholeReportWithFiltersAndRecordLengths) {
  std::string text = std::string(kQarnHeader) +
                     "a\tb\t95\t205\t7\t2\t97\t300\t497\t698\t1e-70\t266\n"
                     "a\tc\t97\t104\t3\t0\t797\t899\t424\t320\t4e-38\t144\r\n"
                     "a\tb\t90\t30\t3\t0\t10\t39\t910\t939\t0.5\t30\n";
  Read all = ReadText(text);
  ASSERT_TRUE(all.ok) << all.error;
  EXPECT_TRUE(all.set.qarn_report);
  EXPECT_EQ(all.set.format, InputFormat::kTabular);
  ASSERT_EQ(all.set.alignments.size(), 3u);
  EXPECT_EQ(all.set.queries.names, (std::vector<std::string>{"a"}));
  EXPECT_EQ(all.set.subjects.names, (std::vector<std::string>{"b", "c"}));
  // Without a FASTA file, a record is as long as the largest position seen in it, after the
  // reverse shift. For "a" the ends are 300, 900 and 39, so 900; for "c" the reverse start 424
  // means 423.
  EXPECT_EQ(all.set.queries.lengths, (std::vector<uint64_t>{900}));
  EXPECT_EQ(all.set.subjects.lengths, (std::vector<uint64_t>{939, 423}));

  // The limit 1e-30 keeps 1e-70 and 4e-38 and drops 0.5. The read counter still says 3, as it
  // counts lines before the filter.
  Read strict = ReadText(text, AlignmentFilter{1e-30, 0});
  ASSERT_TRUE(strict.ok);
  EXPECT_EQ(strict.set.alignments.size(), 2u);
  EXPECT_EQ(strict.set.read, 3u);
  // A negative E-value limit switches that test off; taken literally, -1 would reject every line.
  // Of the lengths 205, 104 and 30, only 205 reaches 105.
  Read longer = ReadText(text, AlignmentFilter{-1, 105});
  ASSERT_TRUE(longer.ok);
  ASSERT_EQ(longer.set.alignments.size(), 1u);
  EXPECT_EQ(longer.set.alignments[0].q_from, 96u);
}

TEST(DotplotInput, EmptyGarbageAndLateErrorsNameTheLine) {
  Read empty = ReadText("");
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.error, "\"in\" is empty: expected qarn -d 2, BLAST tabular or PAF alignments");
  Read ten = ReadText("0123456789");
  EXPECT_FALSE(ten.ok);
  EXPECT_EQ(ten.error, "\"in\" line 1: not an alignment line of qarn -d 2, BLAST tabular or PAF");
  // The explicit length is needed because the data holds zero bytes, and a plain C string would
  // end at the first of them.
  std::string binary("\x1f\x8b\x08\x00\t\t\x00\xff\n\x01\x02", 12);
  Read garbage = ReadText(binary);
  EXPECT_FALSE(garbage.ok);
  EXPECT_EQ(garbage.error, "\"in\" line 1: not an alignment line of qarn -d 2, BLAST tabular or PAF");
  // Comments and blank lines alone are not the same as an empty file, so this gets its own
  // message. A report header would have made it a valid empty result.
  Read comments = ReadText("# a comment\n\n");
  EXPECT_FALSE(comments.ok);
  EXPECT_EQ(comments.error, "\"in\" holds no alignment line and no report header");
  Read late = ReadText(std::string(kQarnHeader) + "a\tb\t95\t205\t7\t2\t97\t300\t497\t698\t1e-70\t266\na\tb\t95\n");
  EXPECT_FALSE(late.ok);
  EXPECT_EQ(late.error, "\"in\" line 3: 12 tab-separated columns expected, found 3");
  // qarn -d 2 on a header with a tab (">b<TAB>note"): the name takes one
  // more column, on the first line or a later one.
  const std::string tabbed = "a\tb\tnote\t95\t205\t7\t2\t97\t300\t497\t698\t1e-70\t266\n";
  const std::string hint = " (a record name with a tab in it? qarn -d paf and -d blast end names at the first tab)";
  // Thirteen columns fail differently by place: on the first data line no format is recognized, on
  // a later one the column count is wrong. Both messages end in the same hint, which the
  // three-column line above does not get.
  EXPECT_EQ(ReadText(std::string(kQarnHeader) + tabbed).error,
            "\"in\" line 2: not an alignment line of qarn -d 2, BLAST tabular or PAF" + hint);
  EXPECT_EQ(ReadText(std::string(kQarnHeader) + "a\tb\t95\t205\t7\t2\t97\t300\t497\t698\t1e-70\t266\n" + tabbed).error,
            "\"in\" line 3: 12 tab-separated columns expected, found 13" + hint);
  // An E-value limit cannot be applied to a line without an E-value, so the read stops there and
  // does not silently keep or drop the line.
  Read paf_evalue = ReadText("q1\t1000\t0\t400\t+\tt1\t2000\t100\t500\t390\t400\t60\n", AlignmentFilter{1, 0});
  EXPECT_FALSE(paf_evalue.ok);
  EXPECT_EQ(paf_evalue.error,
            "\"in\" line 1: the E-value filter needs E-values, and this PAF line carries none (no ev:f: tag)");

  Read header_only = ReadText(kQarnHeader);
  EXPECT_TRUE(header_only.ok) << "an empty result is a valid input";
  EXPECT_TRUE(header_only.set.alignments.empty());
}

TEST(DotplotRecords, FastaNamesLengthsAndTheFileWithoutHeader) {
  // Expected lengths: "ACGTN" gives 5 and "acgt-x" gives 4, as the dash and the x are not counted,
  // so 9 in all; the blank in "AC GT" is skipped, so 4. The 300-character name is cut to 254.
  std::string path =
      WriteTemp(">one first record\r\nACGTN\nacgt-x\n>two\tsecond\nAC GT\n>" + std::string(300, 'n') + "\nA\n");
  RecordTable table;
  std::string error;
  ASSERT_TRUE(ReadFastaRecords(path, table, error)) << error;
  ASSERT_EQ(table.names.size(), 3u);
  EXPECT_EQ(table.names[0], "one");
  EXPECT_EQ(table.names[1], "two");
  EXPECT_EQ(table.names[2], std::string(254, 'n'));
  EXPECT_EQ(table.lengths, (std::vector<uint64_t>{9, 4, 1}));
  EXPECT_TRUE(table.fixed);
  // A table filled from FASTA is fixed: an unknown name yields -1 and is not added.
  EXPECT_EQ(FindOrAddRecord(table, "three"), -1);
  std::remove(path.c_str());

  // qarn's record names: the first word after '>' and any blanks or tabs,
  // "unnamed_N" (the record's number in its file) for a header without one.
  std::string forms = WriteTemp(">\nACGT\n> human mito\nA\n>\t\tx\ty\nA\n>  \t\nA\n>a\rb\nA\n>\vv\nA\n");
  RecordTable named;
  ASSERT_TRUE(ReadFastaRecords(forms, named, error)) << error;
  // A carriage return ends the name "a". A vertical tab also ends a name but is not skipped as
  // leading space, so the last header has no name and gets its number, 6.
  EXPECT_EQ(named.names,
            (std::vector<std::string>{"unnamed_1", "human", "x", "unnamed_4", "a", "unnamed_6"}));
  EXPECT_EQ(named.lengths, (std::vector<uint64_t>{4, 1, 1, 1, 1, 1}));
  EXPECT_EQ(named.total, 9u);
  std::remove(forms.c_str());

  // Sequence without a header becomes one record named after the path as given, directory
  // included, with its lines added up to 8.
  std::string bare = WriteTemp("ACGT\nACGT\n");
  RecordTable single;
  ASSERT_TRUE(ReadFastaRecords(bare, single, error));
  EXPECT_EQ(single.names, (std::vector<std::string>{bare}));
  EXPECT_EQ(single.lengths, (std::vector<uint64_t>{8}));
  // A file name with a blank: qarn's reports write it up to the blank.
  const std::string blank = bare + " copy.fa";
  ASSERT_EQ(std::rename(bare.c_str(), blank.c_str()), 0);
  RecordTable cut;
  ASSERT_TRUE(ReadFastaRecords(blank, cut, error));
  EXPECT_EQ(cut.names, (std::vector<std::string>{bare}));
  std::remove(blank.c_str());

  // A header without any bases must fail, because an axis needs a length above zero.
  std::string none = WriteTemp(">empty\n\n");
  RecordTable nothing;
  EXPECT_FALSE(ReadFastaRecords(none, nothing, error));
  EXPECT_EQ(error, "FASTA file \"" + none + "\" holds no sequence");
  std::remove(none.c_str());
  EXPECT_FALSE(ReadFastaRecords("/nonexistent/x.fa", nothing, error));
  // On Linux a directory can be opened for reading and fails only at the first read, so success of
  // the open call alone would not catch this case.
  EXPECT_FALSE(ReadFastaRecords("/tmp", nothing, error));
  EXPECT_EQ(error, "cannot open FASTA file \"/tmp\": Is a directory");
}

// Lengths from the alignment lines add up along each axis; an axis stops
// at 2^53 bases, where positions and offsets are still exact as doubles.
TEST(DotplotRecords, AxisTotalsStopAtTwoToTheFiftyThree) {
  // The first case lands exactly on the limit and passes; the third reaches it with
  // 9007199254740000 + 992 and fails only at one more base. Its query "q" appears on three lines
  // but counts once. The last number is 2^64 + 10, which would wrap to a plausible 10 in 64-bit
  // arithmetic, so the range has to be checked while the digits are read.
  const std::string big = "9007199254740992";  // 2^53
  struct Case {
    std::string lines, error;
  } cases[] = {
      {"q0\t" + big + "\t0\t100\t+\ts\t1000\t0\t100\t100\t100\t60\n", ""},
      {"q0\t" + big + "\t0\t100\t+\ts\t1000\t0\t100\t100\t100\t60\n"
       "q1\t1\t0\t1\t+\ts\t1000\t0\t1\t1\t1\t60\n",
       "\"in\" line 2: the query records add up to more than 9007199254740992 bases, more than an axis holds"},
      {"q\t1000\t0\t100\t+\ts0\t9007199254740000\t0\t100\t100\t100\t60\n"
       "q\t1000\t0\t100\t+\ts1\t992\t0\t100\t100\t100\t60\n"
       "q\t1000\t0\t100\t+\ts2\t1\t0\t1\t1\t1\t60\n",
       "\"in\" line 3: the subject records add up to more than 9007199254740992 bases, more than an axis holds"},
      // Tabular lines: each record reaches its largest position.
      {"a\tb\t95\t10\t0\t0\t" + big + "\t" + big + "\t1\t10\t1e-5\t20\n"
       "c\tb\t95\t10\t0\t0\t1\t10\t1\t10\t1e-5\t20\n",
       "\"in\" line 2: the query records add up to more than 9007199254740992 bases, more than an axis holds"},
      // One number beyond 2^53, on the first line (which sets the format)
      // or a later one, PAF or tabular, 20 digits or more.
      {"q0\t9007199254740993\t0\t100\t+\ts\t1000\t0\t100\t100\t100\t60\n",
       "\"in\" line 1: column 2 (query length) is more than 9007199254740992, the most an axis holds"},
      {"q\t1000\t0\t100\t+\ts\t1000\t0\t100\t100\t100\t60\n"
       "q\t1000\t0\t100\t+\ts\t123456789012345678901234\t0\t100\t100\t100\t60\n",
       "\"in\" line 2: column 7 (target length) is more than 9007199254740992, the most an axis holds"},
      {"a\tb\t95\t10\t0\t0\t1\t10\t1\t18446744073709551626\t1e-5\t20\n",
       "\"in\" line 1: column 10 (s. end) is more than 9007199254740992, the most an axis holds"},
  };
  for (const Case &c : cases) {
    Read r = ReadText(c.lines);
    EXPECT_EQ(r.ok, c.error.empty()) << c.lines;
    EXPECT_EQ(r.error, c.error);
  }
}

// With one FASTA file, the other side of each alignment is checked against
// it too; the first line that does not fit is kept for a self comparison.
TEST(DotplotRecords, OneFastaFileServesTheOtherSideOfASelfComparison) {
  // A table built by hand must keep names, lengths and index in step, since index maps a name to
  // its place in the other two. Setting fixed makes it act as if read from FASTA.
  AlignmentSet fasta;
  fasta.queries.names = {"r"};
  fasta.queries.lengths = {250};
  fasta.queries.index = {{"r", 0}};
  fasta.queries.fixed = true;
  struct Case {
    std::string lines, problem;
  } cases[] = {
      {"r\t250\t10\t60\t+\tr\t250\t100\t150\t50\t50\t60\n", ""},
      {"r\t250\t10\t60\t+\tr\t250\t100\t150\t50\t50\t60\nr\t250\t10\t60\t+\tr\t400\t250\t300\t50\t50\t60\n",
       "\"in\" line 2: position 300 lies beyond the end of record \"r\" (250 bases in its FASTA file)"},
      {"r\t250\t10\t60\t+\tz\t400\t250\t300\t50\t50\t60\n",
       "\"in\" line 1: subject record \"z\" is not in the query FASTA file"},
  };
  for (const Case &c : cases) {
    // The read succeeds in all three cases, because the subject side has no FASTA file of its own.
    // The misfit matters only if the plot is a self comparison, so it goes into self_problem and
    // not into error.
    Read r = ReadText(c.lines, {}, fasta);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.set.self_problem, c.problem);
  }
  // The mirror case: the records are known for the subjects, and it is the query end 300 that lies
  // beyond 250.
  AlignmentSet subjects;
  subjects.subjects = fasta.queries;
  Read r = ReadText("r\t400\t250\t300\t+\tr\t250\t10\t60\t50\t50\t60\n", {}, subjects);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.set.self_problem,
            "\"in\" line 1: position 300 lies beyond the end of record \"r\" (250 bases in its FASTA file)");
}

TEST(DotplotRecords, PositionsBeyondAFastaRecordAreRefused) {
  AlignmentSet set;
  set.queries.names = {"a"};
  set.queries.lengths = {299};
  set.queries.index = {{"a", 0}};
  set.queries.fixed = true;
  // The query side has its own fixed table here, so a position one base past the end, 300 against
  // 299, fails the whole read, unlike the self_problem cases.
  Read r = ReadText(std::string(kQarnHeader) + "a\tb\t95\t205\t7\t2\t97\t300\t497\t698\t1e-70\t266\n", {}, set);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "\"in\" line 2: position 300 lies beyond the end of record \"a\" (299 bases in its FASTA file)");
  Read missing = ReadText(std::string(kQarnHeader) + "z\tb\t95\t205\t7\t2\t97\t300\t497\t698\t1e-70\t266\n", {}, set);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "\"in\" line 2: query record \"z\" is not in the query FASTA file");
}

TEST(DotplotPlot, SelfComparisonIsOneRecordAndOneTriangle) {
  // Only forward alignments decide the side of the diagonal; the reverse one in the first case
  // lies across from the forward one and does no harm. Lying on the diagonal is not enough to say
  // no: in the fly case 3615103..3615310 matches itself, but that is 208 bases of a record
  // millions long, while 1..1000 covers all of its record.
  struct Case {
    const char *lines;
    bool self;
  } cases[] = {
      // qarn's own self comparison: one triangle, and reverse ones anywhere.
      {"r\tr\t95\t205\t7\t2\t97\t300\t497\t698\t1e-70\t266\nr\tr\t97\t104\t3\t0\t797\t899\t424\t320\t4e-38\t144\n", true},
      // Forward alignments on both sides: two copies of a record compared.
      {"r\tr\t95\t205\t7\t2\t97\t300\t497\t698\t1e-70\t266\nr\tr\t95\t205\t7\t2\t497\t698\t97\t300\t1e-70\t266\n", false},
      // The whole diagonal: a file compared with a copy of itself.
      {"r\tr\t100\t1000\t0\t0\t1\t1000\t1\t1000\t0\t1800\n", false},
      // Two records.
      {"r\ts\t95\t205\t7\t2\t97\t300\t497\t698\t1e-70\t266\n", false},
      // A fly chromosome arm against itself: gapped alignments of tandem
      // repeats start on the diagonal, one even ends on it.
      {"chr2R\tchr2R\t99.77\t8226\t12\t7\t4064440\t4072657\t4897375\t4905599\t0\t1.18e+04\n"
       "chr2R\tchr2R\t66.95\t236\t39\t39\t3929408\t3929603\t3929408\t3929642\t7.8e-16\t94.7\n"
       "chr2R\tchr2R\t57.89\t209\t8\t80\t3615103\t3615310\t3615103\t3615310\t0.0017\t53.7\n",
       true},
      // The whole diagonal among alignments on one side: still two copies.
      {"r\tr\t95\t205\t7\t2\t97\t300\t497\t698\t1e-70\t266\nr\tr\t100\t1000\t0\t0\t1\t1000\t1\t1000\t0\t1800\n",
       false},
  };
  for (const Case &c : cases) {
    Read r = ReadText(c.lines);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(LooksLikeSelfComparison(r.set), c.self) << c.lines;
    // With kAuto the plot must reach the same verdict as the detector, and a self plot has the
    // same records on both axes.
    Plot plot = BuildPlot(r.set, PlotMode::kAuto, "", "");
    EXPECT_EQ(plot.self, c.self);
    if (plot.self) {
      EXPECT_EQ(plot.x.names, plot.y.names);
    }
  }
  // Takes the "Two records" case by its index, so a case added before it would change what is
  // tested here.
  Read two = ReadText(cases[3].lines);
  // Forcing a self plot on different records joins them on one shared axis. "r" has length 300,
  // taken from its largest position, so "s" starts at offset 300. Subject 0 is "s", which is
  // record 1 on that axis, hence y_record {1}.
  Plot forced = BuildPlot(two.set, PlotMode::kSelf, "", "");
  EXPECT_EQ(forced.x.names, (std::vector<std::string>{"r", "s"}));
  EXPECT_EQ(forced.x.offsets, (std::vector<uint64_t>{0, 300}));
  EXPECT_EQ(forced.y_record, (std::vector<uint32_t>{1}));
}

TEST(DotplotTicks, StepsOfOneTwoFiveAndLabelsInTheirUnit) {
  // The arguments are pixels per base and the least distance between ticks in pixels. At 0.8
  // pixels per base, 60 pixels are 75 bases, and the next step of the form 1, 2 or 5 times a power
  // of ten is 100.
  EXPECT_EQ(TickStep(800.0 / 1000, 60), 100u);    // 1 kb over 800 px
  EXPECT_EQ(TickStep(800.0 / 16569, 60), 2000u);  // a mitochondrion
  EXPECT_EQ(TickStep(800.0 / 5e6, 60), 500000u);  // a bacterial genome
  // 60 pixels are 225 million bases here; a step of 200 million would be too tight, so it goes up
  // to 500 million.
  EXPECT_EQ(TickStep(800.0 / 3e9, 60), 500000000u);
  // 60 pixels are less than one base here, and the step must not fall below 1.
  EXPECT_EQ(TickStep(800.0 / 10, 60), 1u);
  // The unit follows from the step and the longest record, never from the value, so all ticks of
  // an axis share it: 0 is a plain "0" under Mb, and 200000 becomes "0.2" and not "200" kb.
  struct Case {
    uint64_t value, step, longest;
    const char *label, *unit;
  } cases[] = {
      {300, 100, 1000, "300", "bp"},   {4000, 2000, 16569, "4", "kb"},
      {1500, 500, 16569, "1.5", "kb"}, {1500000, 500000, 5000000, "1.5", "Mb"},
      {0, 500000, 5000000, "0", "Mb"}, {2000000, 1000000, 5000000, "2", "Mb"},
      {200000, 200000, 900000, "0.2", "Mb"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(TickLabel(c.value, c.step, c.longest), c.label) << c.value << " by " << c.step;
    EXPECT_STREQ(TickUnit(c.step, c.longest), c.unit);
  }
}

TEST(DotplotSvg, PixelsWithOneDecimalWithinBounds) {
  // Halves round away from zero (-1.25 to -1.3), a trailing ".0" is dropped (799.96 to 800), and a
  // tiny negative must not print as "-0". Values are held within 1e15 either way, since converting
  // a double like 1e300 or -9.3e18 to a 64-bit integer is undefined in C++. NaN prints as 0 to
  // keep the SVG well-formed.
  struct Case {
    double value;
    const char *text;
  } cases[] = {
      {0, "0"},         {12.34, "12.3"},   {-1.25, "-1.3"}, {-0.04, "0"},
      {799.96, "800"},  {2.5e-7, "0"},     {1e15, "1000000000000000"},
      {1e300, "1000000000000000"},         {-1e300, "-1000000000000000"},
      {-9.3e18, "-1000000000000000"},      {std::nan(""), "0"},
  };
  for (const Case &c : cases) {
    // Starting from "x=" shows that the function appends and keeps what is already there.
    std::string text = "x=";
    AppendTenths(text, c.value);
    EXPECT_EQ(text, std::string("x=") + c.text) << c.value;
  }
}

TEST(DotplotSvg, TextIsEscapedForXml) {
  EXPECT_EQ(XmlText("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
  // XML 1.0 does not allow most control characters, and a lone high byte could break the encoding.
  // Replacement goes byte by byte, so the two-byte character at the end becomes two question
  // marks.
  EXPECT_EQ(XmlText(std::string("x\x01y\xc3\xa9", 5)), "x?y??");
}
