// Alignment report in its four formats, on hand-built MA lists.
//
// Fixture: query record of L = 100 letters with ACGTACGTAC at 10..19, and
// subject record 1 (chr1, starting at 30 in the set) with GCGTACCTAC at
// 50..59: one MA qs 10, qe 20, ss 50, se 60 (one anchoring tuple of ten
// pairs), one transition (A/G at query 10) and one transversion (G/C at
// query 16), so stat1 = (0, 2, 0). K 0.5, lambda 0.5, query set 100 and
// subject set 200 letters, score 20: E = 10000 e^-10 = 0.45399929...,
// B = (10 + ln 2) / ln 2 = 15.4269504.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assembly/tuple.h"
#include "driver/global_var.h"
#include "output/display.h"
#include "output/formats.h"
#include "test_support.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

std::vector<char> Repeat(char letter, int n) { return Codes(std::string(n, letter)); }

std::vector<char> Join(std::initializer_list<std::vector<char>> parts) {
  std::vector<char> all;
  for (const std::vector<char> &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class AlignmentReport : public testing::Test {
 protected:
  void SetUp() override {
    ResetForTest();
    gp_seeds_span[0] = 10;  // the anchoring tuple covers the ten pairs
    gp_k_blast = 0.5;
    gp_lambda_blast = 0.5;
    gp_querysize = 100;
    gp_textsize = 200;
    gv_outstream = nullptr;
    text = Join({Repeat('A', 30), Repeat('C', 50), Codes("GCGTACCTAC"), Repeat('C', 20)});
    aligned_query = Join({Repeat('T', 10), Codes("ACGTACGTAC"), Repeat('T', 80)});
    other_query = Repeat('T', 100);
  }
  void TearDown() override {
    for (MA *m : made) {
      free(m->tuples);
      free(m);
    }
    gv_first_MA = gv_last_MA = nullptr;
  }

  // Appends an MA on subject record 1 to the list at gv_first_MA.
  MA *Add(int strand, int qs, int ss, int len, int score) {
    Tuple *t = static_cast<Tuple *>(calloc(1, sizeof(Tuple)));
    t->occurrence = ss;
    t->distance = ss - qs;
    t->size = 0;
    t->seed = 0;
    MA *m = static_cast<MA *>(calloc(1, sizeof(MA)));
    m->tuples = t;
    m->strand = uint8_t(strand);
    m->chunk = 1;
    m->query_start = qs;
    m->query_end = qs + len;
    m->subject_start = ss;
    m->subject_end = ss + len;
    m->blastscore = score;
    if (made.empty())
      gv_first_MA = m;
    else
      made.back()->next = m, m->prev = made.back();
    gv_last_MA = m;
    made.push_back(m);
    return m;
  }

  // Runs the report with the forward query, and the reverse complement when
  // rc is set (the aligned letters then lie on the reverse complement).
  std::string Report(int format, bool rc = false) {
    gp_display = format;
    CaptureStdout();
    Display_Alignements(100, rc ? other_query.data() : aligned_query.data(), rc ? aligned_query.data() : nullptr,
                        "q1", text.data(), 2, names, sizes, starts);
    return GetCapturedStdout();
  }

  std::vector<char> text, aligned_query, other_query;
  std::vector<MA *> made;
  char name0[5] = "chr0", name1[5] = "chr1";
  char *names[2] = {name0, name1};
  const int sizes[2] = {30, 80};
  const int starts[2] = {0, 30};
};

const char kTabularHeader[] =
    "# Fields: Query id, Subject id, % identity, alignment length, mismatches, gap openings, q. start, q. end, "
    "s. start, s. end, e-value, bit score\n";
const char kLightHeader[] = "# q. start,\tq. end,\ts. start,\ts. end,\tq. length,\ts.length,\tf/r \n";

TEST_F(AlignmentReport, ForwardStrandInEveryTerseFormat) {
  Add(0, 10, 50, 10, 20);
  EXPECT_EQ(Report(0), "*(11-20)(51-60) Ev: 0.453999 s: 10/10 f\n");
  // Identity 100 - 2 / 11 x 100 over the length max(11, 11); 2 mismatches, 0 gaps.
  EXPECT_EQ(Report(2), std::string(kTabularHeader) + "q1\tchr1\t81.82\t11\t2\t0\t11\t20\t51\t60\t0.45\t15.4\n");
  EXPECT_EQ(Report(3), std::string(kLightHeader) + "11\t20\t51\t60\t11\t11\tf\n");
}

TEST_F(AlignmentReport, ReverseStrandPositionConversions) {
  Add(1, 10, 50, 10, 20);
  EXPECT_EQ(Report(0, true), "*(90-81)(51-60) Ev: 0.453999 s: 10/10 r\n");
  // The statistics are taken on the reverse complement (the forward query
  // holds only T here, which would give ten mismatches).
  EXPECT_EQ(Report(2, true), std::string(kTabularHeader) + "q1\tchr1\t81.82\t11\t2\t0\t80\t89\t61\t50\t0.45\t15.4\n");
  EXPECT_EQ(Report(3, true), std::string(kLightHeader) + "90\t80\t51\t60\t11\t11\tr\n");
}

// Columns: A/G X, CGTAC =, G/C X, TAC =; 8 identical of 10.
TEST_F(AlignmentReport, InterchangeFormatsForward) {
  Add(0, 10, 50, 10, 20);
  EXPECT_EQ(Report(kFormatPaf),
            "q1\t100\t10\t20\t+\tchr1\t80\t50\t60\t8\t10\t255\tNM:i:2\tAS:i:20\ttp:A:P\ts2:i:0\tev:f:0.453999\t"
            "bs:f:15.43\tcg:Z:10M\n");
  EXPECT_EQ(Report(kFormatBlast), "q1\tchr1\t80.000\t10\t2\t0\t11\t20\t51\t60\t0.45\t15.4\n");
  EXPECT_EQ(Report(kFormatMaf),
            "a score=20 E=0.453999\ns chr1 50 10 + 80 GCGTACCTAC\ns q1 10 10 + 100 ACGTACGTAC\n\n");
}

// On the reverse complement, query positions 10..19 are 80..89 of the
// forward strand (0-based): PAF 80-90 on -, BLAST 81-90 with the subject
// running down, MAF keeps the reverse-complement start.
TEST_F(AlignmentReport, InterchangeFormatsReverse) {
  Add(1, 10, 50, 10, 20);
  EXPECT_EQ(Report(kFormatPaf, true),
            "q1\t100\t80\t90\t-\tchr1\t80\t50\t60\t8\t10\t255\tNM:i:2\tAS:i:20\ttp:A:P\ts2:i:0\tev:f:0.453999\t"
            "bs:f:15.43\tcg:Z:10M\n");
  EXPECT_EQ(Report(kFormatBlast, true), "q1\tchr1\t80.000\t10\t2\t0\t81\t90\t60\t51\t0.45\t15.4\n");
  EXPECT_EQ(Report(kFormatMaf, true),
            "a score=20 E=0.453999\ns chr1 50 10 + 80 GCGTACCTAC\ns q1 10 10 - 100 ACGTACGTAC\n\n");
}

// The PAF tags on request, on either strand (the reverse-strand MA lies on
// the same letters of the reverse complement): the CIGAR with = and X, and
// the cs tag naming the subject letter first at each mismatch (G/A, C/G).
TEST_F(AlignmentReport, PafCigarAndCsForms) {
  const struct {
    int eqx, cs;
    const char *tags;
  } forms[] = {
      {1, 0, "cg:Z:1X5=1X3="},
      {0, 1, "cg:Z:10M\tcs:Z:*ga:5*cg:3"},
      {1, 2, "cg:Z:1X5=1X3=\tcs:Z:*ga=CGTAC*cg=TAC"},
  };
  for (int strand = 0; strand < 2; strand++) {
    Add(strand, 10, 50, 10, 20);
    for (const auto &form : forms) {
      gp_cigar_eqx = form.eqx;
      gp_cs_tag = form.cs;
      const std::string report = Report(kFormatPaf, strand == 1);
      EXPECT_EQ(report.substr(report.find("\tcg:Z:") + 1), std::string(form.tags) + "\n") << "strand " << strand;
    }
    TearDown();
    made.clear();
  }
  Add(0, 10, 50, 10, 20)->secondary = 1;
  EXPECT_NE(Report(kFormatPaf).find("\tAS:i:20\ttp:A:S\tev:f:"), std::string::npos) << "a secondary MA, no s2";
}

// SAM: the first MA not marked secondary is the primary line (the whole
// query, soft clips 10 and 80); a later one is supplementary with hard
// clips and its ten letters; a secondary one has flag 256. MD: the G and C
// of the subject at the mismatches, 0, 5 and 3 identical letters around.
TEST_F(AlignmentReport, SamPrimarySupplementaryAndSecondaryLines) {
  Add(0, 10, 50, 10, 20)->secondary = 1;
  Add(0, 10, 50, 10, 20);
  Add(0, 10, 50, 10, 20);
  std::string query_letters;
  for (char code : aligned_query) query_letters += gp_lookup[code & 15];
  const std::string tags = "\t*\tNM:i:2\tAS:i:20\ttp:A:P\ts2:i:0\tev:f:0.453999\tbs:f:15.43\tMD:Z:0G5C3\n";
  const std::string secondary_tags = "\t*\tNM:i:2\tAS:i:20\ttp:A:S\tev:f:0.453999\tbs:f:15.43\tMD:Z:0G5C3\n";
  EXPECT_EQ(Report(kFormatSam), "q1\t256\tchr1\t51\t255\t10H10M80H\t*\t0\t0\tACGTACGTAC" + secondary_tags +
                                    "q1\t0\tchr1\t51\t255\t10S10M80S\t*\t0\t0\t" + query_letters + tags +
                                    "q1\t2048\tchr1\t51\t255\t10H10M80H\t*\t0\t0\tACGTACGTAC" + tags);
}

// An N facing an N (query 13, subject 53) is an identical pair in the
// columns, CIGAR and cs tag, and an edit in NM and MD, as samtools and
// minimap2 count it: NM 2 + 1, MD 0G2N2C3.
TEST_F(AlignmentReport, NFacingNIsIdenticalButAnEdit) {
  text[30 + 53] = aligned_query[13] = Codes("N")[0];
  Add(0, 10, 50, 10, 20);
  gp_cigar_eqx = 1;
  gp_cs_tag = 1;
  const std::string paf = Report(kFormatPaf), sam = Report(kFormatSam);
  EXPECT_NE(paf.find("\t8\t10\t255\tNM:i:3\t"), std::string::npos) << paf;
  EXPECT_NE(paf.find("\tcg:Z:1X5=1X3=\tcs:Z:*ga:5*cg:3\n"), std::string::npos) << paf;
  EXPECT_NE(sam.find("\tNM:i:3\t"), std::string::npos) << sam;
  EXPECT_NE(sam.find("\tMD:Z:0G2N2C3\t"), std::string::npos) << sam;
}

TEST_F(AlignmentReport, InterchangeFormatsOfAnEmptyList) {
  EXPECT_EQ(Report(kFormatPaf), "");
  EXPECT_EQ(Report(kFormatBlast), "");
  EXPECT_EQ(Report(kFormatMaf), "");
  EXPECT_EQ(Report(kFormatSam), "");
}

// Spellings of blastn -outfmt 6 (2.12), seen on its own output; bit scores
// above 99.9 are cut to their integer part (109.49 is written 109).
TEST(BlastNumbers, EvalueAndBitScoreSpellings) {
  const struct {
    double value;
    const char *text;
  } evalues[] = {{0.0, "0.0"},          {9e-181, "0.0"},       {1.1e-180, "1.10e-180"}, {6.47e-155, "6.47e-155"},
                 {1.25e-100, "1.25e-100"}, {5.35e-4, "5.35e-04"}, {0.00089, "8.90e-04"},   {0.0009, "0.001"},
                 {0.007, "0.007"},      {0.0234, "0.023"},     {0.28, "0.28"},          {0.971, "0.97"},
                 {3.4, "3.4"},          {12.2, "12"},          {144.0, "144"},          {501.0, "501"}},
    bits[] = {{9.5, " 9.5"},   {27.44, "27.4"},  {95.061, "95.1"},    {99.9, "99.9"},        {99.95, " 99"},
              {109.488, "109"}, {9018.13, "9018"}, {99999.0, "99999"}, {277012.0, "2.770e+05"}};
  char text[32];
  for (const auto &e : evalues) {
    FormatBlastEvalue(e.value, text, sizeof text);
    EXPECT_STREQ(text, e.text) << e.value;
  }
  for (const auto &b : bits) {
    FormatBlastBitScore(b.value, text, sizeof text);
    EXPECT_STREQ(text, b.text) << b.value;
  }
}

TEST(InterchangeNames, OnlyTheThreeNames) {
  EXPECT_EQ(InterchangeFormatByName("paf"), kFormatPaf);
  EXPECT_EQ(InterchangeFormatByName("maf"), kFormatMaf);
  EXPECT_EQ(InterchangeFormatByName("blast"), kFormatBlast);
  for (const char *name : {"PAF", "pa", "blast6", "2", ""}) EXPECT_EQ(InterchangeFormatByName(name), -1) << name;
}

TEST_F(AlignmentReport, DetailedFormat) {
  Add(0, 10, 50, 10, 20);
  const std::string report = Report(1);
  const std::string head =
      "*(11-20)(51-60) Ev: 0.453999 s: 10/10 f\n"
      "* q1 (forward strand) / chr1 (forward strand)\n"
      "* score = 20 : bitscore = 15.43\n"
      "* mutations per triplet 0, 2, 0 (1.11e-01) | ts : 1 tv : 1\n\n";
  ASSERT_GE(report.size(), head.size());
  EXPECT_EQ(report.substr(0, head.size()), head);
  // The aligned text follows: query and subject letters on their own lines.
  const std::string text_part = report.substr(head.size());
  EXPECT_NE(text_part.find("ACGTACGTAC"), std::string::npos) << text_part;
  EXPECT_NE(text_part.find("GCGTACCTAC"), std::string::npos) << text_part;
}

TEST_F(AlignmentReport, DetailedBitScoreIsWrittenInSinglePrecision) {
  // K 1 and lambda (1.125 + 1e-12) ln 2 / 20: score 20 gives B =
  // 1.125000000001, which "%.2f" writes 1.13 in double precision; in single
  // precision B is 1.125 exactly, a tie written 1.12.
  gp_k_blast = 1.0;
  gp_lambda_blast = (1.125 + 1e-12) * log(2.0) / 20;
  Add(0, 10, 50, 10, 20);
  const std::string report = Report(1);
  EXPECT_NE(report.find("* score = 20 : bitscore = 1.12\n"), std::string::npos) << report;
}

TEST_F(AlignmentReport, DetailedFormatNamesTheReverseStrand) {
  Add(1, 10, 50, 10, 20);
  const std::string report = Report(1, true);
  EXPECT_NE(report.find("* q1 (reverse complementary strand) / chr1 (forward strand)\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("* mutations per triplet 0, 2, 0 (1.11e-01) | ts : 1 tv : 1\n\n"), std::string::npos);
}

TEST_F(AlignmentReport, LimitOfReportedAlignments) {
  Add(0, 10, 50, 10, 30);
  Add(0, 12, 52, 5, 20);
  Add(0, 14, 54, 3, 10);
  gp_nbmaxlines = 1;  // -O 1: the head of the list only
  for (int format : {0, 1, 2, 3}) {
    const std::string report = Report(format);
    EXPECT_NE(report.find("11"), std::string::npos);
    EXPECT_EQ(report.find("13"), std::string::npos) << format << "\n" << report;
  }
  gp_nbmaxlines = 2;
  EXPECT_EQ(Report(3), std::string(kLightHeader) + "11\t20\t51\t60\t11\t11\tf\n13\t17\t53\t57\t6\t6\tf\n");
  gp_nbmaxlines = 0;  // -O 0: no cap
  EXPECT_EQ(Report(3), std::string(kLightHeader) +
                           "11\t20\t51\t60\t11\t11\tf\n13\t17\t53\t57\t6\t6\tf\n15\t17\t55\t57\t4\t4\tf\n");
}

TEST_F(AlignmentReport, EmptyListWritesOnlyTheTabularHeaders) {
  EXPECT_EQ(Report(0), "");
  EXPECT_EQ(Report(1), "");
  EXPECT_EQ(Report(2), kTabularHeader);
  EXPECT_EQ(Report(3), kLightHeader);
}

TEST_F(AlignmentReport, OutputFileTakesTheWholeReport) {
  Add(0, 10, 50, 10, 20);
  char path[] = "/tmp/qarn_alignments_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  gv_outstream = fdopen(fd, "w");
  EXPECT_EQ(Report(1), "");  // nothing on standard output
  EXPECT_EQ(Close_Report_Stream(), 0);
  FILE *back = fopen(path, "r");
  std::string content;
  for (int c; (c = fgetc(back)) != EOF;) content += char(c);
  fclose(back);
  remove(path);
  EXPECT_EQ(content.rfind("*(11-20)(51-60) Ev: 0.453999 s: 10/10 f\n* q1 (forward strand)", 0), 0u) << content;
  EXPECT_NE(content.find("GCGTACCTAC"), std::string::npos);
}

}  // namespace
