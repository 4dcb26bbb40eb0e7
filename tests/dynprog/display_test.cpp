// Text rendering: the worked example on both strands, the block and label
// rules at column 80, gap columns across labels, and a re-scoring of the
// emitted text of random forward-strand alignments.
#include <unistd.h>

#include <cstring>
#include <random>
#include <sstream>

#include "assembly/tuple.h"
#include "dp_fixture.h"

namespace {

class DisplayTest : public DpTest {
 protected:
  void TearDown() override {
    prdyn::flush();  // never leave columns behind for the next test
    DpTest::TearDown();
  }
};

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

const char *kQuery = "GGGGGACGTTGCAACGTAGCTAGCTAGGATCCATGCATGCAAGTCCATGGGGGGGGG";
const char *kSubject = "TTTTTACGTTGCAAACGTAGCTAGCTAGGATCCATGCATGCGAGTCCATTTTTTTTT";

Tuple *MakeTuple(int qs, int ss, int len) {
  Tuple *t = new Tuple();
  t->size = len - gp_seeds_span[0];
  t->occurrence = ss + t->size;
  t->distance = ss - qs;
  t->seed = 0;
  return t;
}

void FreeTuples(Tuple *t) {
  while (t) {
    Tuple *n = t->next;
    delete t;
    t = n;
  }
}

MA ExampleMA(int strand) {
  MA m{};
  m.tuples = MakeTuple(13, 14, 20);
  m.strand = uint8_t(strand);
  m.query_start = 5, m.subject_start = 5, m.query_end = 49, m.subject_end = 50;
  return m;
}

const std::vector<std::string> kExampleLines = {
    "    |10        |20       |30       |40       ",
    "ACGTTGC-AACGTAGCTAGCTAGGATCCATGCATGCAAGTCCATG",
    "||||||| ||||||||||||||||||||||||||||.|||||||:",
    "ACGTTGCAAACGTAGCTAGCTAGGATCCATGCATGCGAGTCCATT",
    "    |10       |20       |30       |40      ",
    "",
};

TEST_F(DisplayTest, ExampleForwardStrand) {
  const auto q = Seq(kQuery), s = Seq(kSubject);
  MA m = ExampleMA(0);
  const std::string text = CaptureReport([&] { display_alignment_SG_on_MA(q.data(), s.data(), &m); });
  EXPECT_EQ(Lines(text), kExampleLines);
  EXPECT_EQ(text.back(), '\n');
  FreeTuples(m.tuples);
}

TEST_F(DisplayTest, ExampleReverseStrand) {
  gp_querysize_chunk = 57;
  const auto q = Seq(kQuery), s = Seq(kSubject);
  MA m = ExampleMA(1);
  const std::string text = CaptureReport([&] { display_alignment_SG_on_MA(q.data(), s.data(), &m); });
  std::vector<std::string> expected = kExampleLines;
  // Bars of 50, 40, 30, 20 at columns 2, 13, 23, 33; the label 10 at 43 is
  // cut with the space before it.
  expected[0] = "  |50        |40       |30       |20      ";
  ASSERT_EQ(expected[0].size(), 42u);
  EXPECT_EQ(Lines(text), expected);
  FreeTuples(m.tuples);
}

TEST_F(DisplayTest, SizeInt) {
  EXPECT_EQ(prdyn::size_int(0), 1);
  EXPECT_EQ(prdyn::size_int(120), 3);
  EXPECT_EQ(prdyn::size_int(-5), 2);
  EXPECT_EQ(prdyn::size_int(7), 1);
  EXPECT_EQ(prdyn::size_int(-2147483647 - 1), 11);
}

// An alignment of exactly 80 columns is written by its 80th push; the final
// flush adds nothing.
TEST_F(DisplayTest, EightyColumnsMakeOneBlock) {
  std::string letters;
  for (int i = 0; i < 80; i++) letters += "ACGT"[i % 4];
  const auto q = Seq(letters), s = Seq(letters);
  MA m{};
  m.tuples = MakeTuple(0, 0, 80);
  m.query_end = m.subject_end = 80;
  const std::string text = CaptureReport([&] {
    for (int i = 0; i < 80; i++) prdyn::push(gp_lookup[int(q[i])], i + 1, '|', gp_lookup[int(s[i])], i + 1);
    fflush(gv_outstream);
    EXPECT_GT(ftell(gv_outstream), 0);  // the 80th push flushed
    const long size = ftell(gv_outstream);
    prdyn::flush();
    EXPECT_EQ(ftell(gv_outstream), size);  // nothing more
  });
  const auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], letters);
  EXPECT_EQ(lines[2], std::string(80, '|'));
  EXPECT_EQ(lines[0].size(), 80u);
  EXPECT_EQ(lines[0].substr(9, 4), "|10 ");
  EXPECT_EQ(lines[0].substr(69, 4), "|70 ");  // 80 at column 79 does not fit
  EXPECT_EQ(lines[0].substr(76), "    ");
  // The same through the MA walker.
  const std::string walked = CaptureReport([&] { display_alignment_SG_on_MA(q.data(), s.data(), &m); });
  EXPECT_EQ(walked, text);
  FreeTuples(m.tuples);
}

// Labels at the end of a full block: "|10" at column 77 just fits (its zero
// byte lands on column 80); "|120" at column 78 and "|80" at column 79 do
// not fit and are not written at all.
TEST_F(DisplayTest, LabelsThatDoNotFitBeforeColumnEighty) {
  const std::string text = CaptureReport([&] {
    for (int c = 0; c < 80; c++) {
      const int q = c == 77 ? 10 : c == 79 ? 80 : 1;
      const int s = c == 78 ? 120 : 1;
      prdyn::push('A', q, '|', 'A', s);
    }
  });
  const auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], std::string(77, ' ') + "|10");
  EXPECT_EQ(lines[4], std::string(80, ' '));
  // At the limit: "|20" at column 78 would end exactly at the block's end
  // but does not fit before column 80; "|100" at column 76 does.
  const std::string limit = CaptureReport([&] {
    for (int c = 0; c < 80; c++) prdyn::push('A', c == 78 ? 20 : 1, '|', 'A', c == 76 ? 100 : 1);
  });
  const auto limit_lines = Lines(limit);
  ASSERT_EQ(limit_lines.size(), 6u);
  EXPECT_EQ(limit_lines[0], std::string(80, ' '));
  EXPECT_EQ(limit_lines[4], std::string(76, ' ') + "|100");
}

// A block that ends inside a label loses the label and the space before it,
// on that label line only; a label at column 0 takes the whole line.
TEST_F(DisplayTest, BlockEndingInsideALabel) {
  std::string text = CaptureReport([&] {
    prdyn::push('A', 1, '|', 'C', 1);
    prdyn::push('C', 2, ':', 'A', 20);
    prdyn::push('G', 3, '|', 'G', 21);
    prdyn::flush();
  });
  auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "   ");
  EXPECT_EQ(lines[1], "ACG");
  EXPECT_EQ(lines[2], "|:|");
  EXPECT_EQ(lines[3], "CAG");
  EXPECT_EQ(lines[4], "");  // "|20" from column 1: cut at the space of column 0
  text = CaptureReport([&] {
    prdyn::push('A', 10, '|', 'A', 3);
    prdyn::push('C', 11, '|', 'C', 4);
    prdyn::flush();
  });
  lines = Lines(text);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "");  // no space before the label: cut at column 0
  EXPECT_EQ(lines[1], "AC");
  EXPECT_EQ(lines[4], "  ");
  // flush of an empty block writes nothing
  EXPECT_EQ(CaptureReport([] { prdyn::flush(); }), "");
}

// A gap in the query before query position 10: the gap columns show 10 (the
// next query letter), and the bar ends on the last column that shows 10,
// the letter column after the gap; the earlier columns keep digits only.
TEST_F(DisplayTest, QueryGapAcrossAMultipleOfTen) {
  const auto q = Seq("TTTTTACGTTGCA"), s = Seq("TTTTTACGTGGTGCA");
  const std::string text = CaptureReport([&] {
    display_alignment_SG_noflush(0, q.data(), 5, 8, s.data(), 5, 10);
    prdyn::flush();
  });
  const auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], "ACGT--TGCA");
  EXPECT_EQ(lines[2], "||||  ||||");
  EXPECT_EQ(lines[3], "ACGTGGTGCA");
  EXPECT_EQ(lines[0], "      |10 ");
  EXPECT_EQ(lines[4], "    |10   ");
  // The same on the subject side: a subject gap before subject position 10.
  const std::string swapped = CaptureReport([&] {
    display_alignment_SG_noflush(0, s.data(), 5, 10, q.data(), 5, 8);
    prdyn::flush();
  });
  const auto l2 = Lines(swapped);
  ASSERT_EQ(l2.size(), 6u);
  EXPECT_EQ(l2[1], "ACGTGGTGCA");
  EXPECT_EQ(l2[3], "ACGT--TGCA");
  EXPECT_EQ(l2[0], "    |10   ");
  EXPECT_EQ(l2[4], "      |10 ");
}

// Equally good paths of a stretch: the traceback rules decide in their
// order. The end cell goes to the pair state on a tie with the gap state; a
// pair state comes from a pair before a gap; a gap state comes from an
// opening before a continuation, and in each kind from a letter of the
// second stretch (down) before one of the first (right).
TEST_F(DisplayTest, TracebackTiesFollowTheRuleOrder) {
  struct Case {
    int open, ext;
    const char *query, *subject, *query_line, *subject_line;
  } cases[] = {
      {16, 4, "A", "AA", "-A", "AA"},              // end tie: pair state, reached from the gap
      {16, 4, "AA", "AAA", "-AA", "AAA"},          // pair before gap at the middle pair
      {8, 2, "ACA", "CAC", "ACA-", "-CAC"},        // opening: down before right
      {8, 2, "AACC", "CCAA", "AACC--", "--CCAA"},  // continuation: down before right
      {8, 2, "A", "CAAC", "--A-", "CAAC"},         // opening before continuation
  };
  for (const Case &c : cases) {
    gp_cost_gap_opened = c.open;
    gp_cost_gap_continued = c.ext;
    const auto q = Seq(std::string("T") + c.query + "T"), s = Seq(std::string("G") + c.subject + "G");
    const int L1 = int(strlen(c.query)), L2 = int(strlen(c.subject));
    const std::string text = CaptureReport([&] {
      display_alignment_SG_noflush(0, q.data(), 1, L1, s.data(), 1, L2);
      prdyn::flush();
    });
    const auto lines = Lines(text);
    ASSERT_EQ(lines.size(), 6u) << c.query << " / " << c.subject;
    EXPECT_EQ(lines[1], c.query_line) << c.query << " / " << c.subject;
    EXPECT_EQ(lines[3], c.subject_line) << c.query << " / " << c.subject;
  }
}

// Reverse strand positions inside a stretch: gp_querysize_chunk minus the
// reverse-complement index, decreasing from left to right.
TEST_F(DisplayTest, ReverseStrandStretchPositions) {
  gp_querysize_chunk = 30;
  const auto q = Seq("TTTTTACGTACGTACGTAC"), s = Seq("ACGTACGTACGTAC");
  const std::string text = CaptureReport([&] {
    display_alignment_SG_noflush(1, q.data(), 5, 14, s.data(), 0, 14);
    prdyn::flush();
  });
  const auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 6u);
  // query positions 25, 24, ..., 12: the label 20 at column 5
  EXPECT_EQ(lines[0], "     |20      ");
  EXPECT_EQ(lines[4], "         |10  ");
}

TEST_F(DisplayTest, WritesToStandardOutputWithoutAReportFile) {
  ASSERT_EQ(gv_outstream, nullptr);
  fflush(stdout);
  FILE *tmp = tmpfile();
  const int saved = dup(1);
  dup2(fileno(tmp), 1);
  prdyn::push('A', 1, '|', 'A', 1);
  prdyn::flush();
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  rewind(tmp);
  char buf[64] = {0};
  const size_t n = fread(buf, 1, sizeof buf - 1, tmp);
  fclose(tmp);
  EXPECT_EQ(std::string(buf, n), " \nA\n|\nA\n \n\n");
}

// ---- re-score what is emitted ----

// Cost of the columns of a format-1 text: pairs through the matrix, each run
// of gap columns (in either sequence) open + (n - 1) * ext.
struct Rescored {
  long long cost = 0;
  int transitions = 0, transversions = 0, gap_letters = 0;
};

Rescored RescoreText(const std::string &text) {
  const auto lines = Lines(text);
  std::string d1, op, d2;
  for (size_t i = 0; i + 6 <= lines.size(); i += 6) {
    d1 += lines[i + 1];
    op += lines[i + 2];
    d2 += lines[i + 3];
    EXPECT_EQ(lines[i + 5], "");
  }
  EXPECT_EQ(d1.size(), d2.size());
  EXPECT_EQ(op.size(), d1.size());
  auto code = [](char letter) { return int(strchr(gp_lookup, letter) - gp_lookup); };
  Rescored r;
  int run = 0;
  for (size_t c = 0; c < d1.size(); c++) {
    if (d1[c] == '-' || d2[c] == '-') {
      r.cost += run ? gp_cost_gap_continued : gp_cost_gap_opened;
      run++;
      r.gap_letters++;
      EXPECT_EQ(op[c], ' ');
      continue;
    }
    run = 0;
    const int a = code(d1[c]), b = code(d2[c]);
    r.cost += gp_substitution_matrix[a][b];
    const char marker = a == b ? '|' : (a ^ b) == 2 ? '.' : ':';
    EXPECT_EQ(op[c], marker);
    if (a != b) ((a ^ b) == 2 ? r.transitions : r.transversions)++;
  }
  return r;
}

TEST_F(DisplayTest, EmittedTextRescoresToTheMAScore) {
  const unsigned seed = 99;
  std::mt19937 rng(seed);
  int checked = 0, with_gaps = 0, with_blocks = 0;  // the fixture exercises what it should
  for (int trial = 0; trial < 60; trial++) {
    // Subject = query with substitutions and a few indels; tuples on the
    // ungapped pieces, the MA spanning the whole pair.
    std::vector<char> q(150 + rng() % 200);
    for (auto &c : q) c = char(rng() % 4);
    std::vector<char> s;
    std::vector<int> diag_at(q.size());  // subject index of each query letter
    for (size_t i = 0; i < q.size(); i++) {
      const unsigned r = rng() % 100;
      if (r < 2) {  // insertion in the subject
        for (unsigned k = 0; k <= rng() % 3; k++) s.push_back(char(rng() % 4));
      } else if (r < 4) {  // deletion of this query letter
        diag_at[i] = -1;
        continue;
      }
      diag_at[i] = int(s.size());
      s.push_back(rng() % 10 ? q[i] : char(rng() % 4));
    }
    // Tuples: runs of at least 20 query letters on one diagonal, 3 letters
    // in from both ends of each run.
    Tuple *head = nullptr, **tail = &head;
    size_t i = 0;
    while (i < q.size()) {
      size_t j = i;
      while (j + 1 < q.size() && diag_at[i] >= 0 && diag_at[j + 1] == diag_at[j] + 1) j++;
      if (diag_at[i] >= 0 && j - i + 1 >= 26 && rng() % 4) {
        *tail = MakeTuple(int(i) + 3, diag_at[i] + 3, int(j - i + 1) - 6);
        tail = &(*tail)->next;
      }
      i = j + 1;
    }
    if (!head) continue;
    MA m{};
    m.tuples = head;
    m.query_end = int(q.size());
    m.subject_end = int(s.size());
    alignment_SG_score_on_MA(q.data(), s.data(), &m, 0);
    const std::string text = CaptureReport([&] { display_alignment_SG_on_MA(q.data(), s.data(), &m); });
    const Rescored r = RescoreText(text);
    ASSERT_EQ(-r.cost, m.blastscore) << "seed " << seed << " trial " << trial;
    int transindels[3] = {0, 0, 0}, stat1[3] = {0, 0, 0}, stat2[3] = {0, 0, 0};
    alignment_SG_stats_on_MA(q.data(), s.data(), &m, transindels, stat1, stat2, 0);
    ASSERT_EQ(transindels[0], r.transitions) << "seed " << seed << " trial " << trial;
    ASSERT_EQ(transindels[1], r.transversions) << "seed " << seed << " trial " << trial;
    ASSERT_EQ(transindels[2], r.gap_letters) << "seed " << seed << " trial " << trial;
    ASSERT_EQ(stat1[0] + stat1[1] + stat1[2], r.transitions + r.transversions);
    checked++;
    with_gaps += r.gap_letters > 0;
    with_blocks += Lines(text).size() > 12;
    FreeTuples(head);
  }
  EXPECT_GT(checked, 40);
  EXPECT_GT(with_gaps, 20);
  EXPECT_GT(with_blocks, 20);
}

}  // namespace
