#include "seeds/kword.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "driver/global_var.h"
#include "test_support.h"

namespace {

// Replaces the pattern set by the given patterns and measures them.
void UsePatterns(const std::vector<std::string> &patterns) {
  for (int i = 0; i < QARN_MAX_SEEDS; i++) {
    free(gp_motifs[i]);
    gp_motifs[i] = nullptr;
  }
  for (size_t i = 0; i < patterns.size(); i++) gp_motifs[i] = strdup(patterns[i].c_str());
  gp_nb_seeds = int(patterns.size());
  ComputeLength();
}

// Random codes; each base is ambiguous (a code 4..15) with probability
// ambiguous_per_mille / 1000.
std::vector<char> RandomCodes(std::mt19937 &rng, int n, int ambiguous_per_mille) {
  std::vector<char> codes(n);
  for (char &c : codes)
    c = int(rng() % 1000) < ambiguous_per_mille ? char(4 + rng() % 12) : char(rng() % 4);
  return codes;
}

struct Index {
  std::vector<int> first, list;
};

// The index straight from its definition: keys with the plain Key, counts,
// the disabled keys and the threshold, then runs filled in position order.
Index ReferenceIndex(const std::vector<char> &seq, int p) {
  const int64_t keys = int64_t(1) << gp_seeds_bitweight[p];
  const int64_t windows = std::max<int64_t>(0, int64_t(seq.size()) - gp_seeds_span[p] + 1);
  std::vector<int64_t> count(keys, 0);
  for (int64_t i = 0; i < windows; i++) count[Key(seq.data(), int(i), p)]++;
  int64_t maxcount = 0;
  for (int64_t c : count) maxcount = std::max(maxcount, c);
  int64_t t = maxcount * (100 - gp_t) / 100;
  const int64_t threshold = t <= 1999 ? 2000 : t;
  std::vector<bool> enabled(keys);
  for (int64_t k = 0; k < keys; k++) enabled[k] = k != 0 && k != keys - 1 && count[k] > 0 && count[k] <= threshold;
  Index index;
  index.first.assign(keys + 1, 0);
  int running = 0;
  for (int64_t k = 0; k <= keys; k++) {
    index.first[k] = running;
    if (k < keys && enabled[k]) running += int(count[k]);
  }
  index.list.assign(windows + 1, -1);
  std::vector<int> cursor(index.first.begin(), index.first.end() - 1);
  for (int64_t i = 0; i < windows; i++) {
    int k = Key(seq.data(), int(i), p);
    if (enabled[k]) index.list[cursor[k]++] = int(i);
  }
  return index;
}

Index BuildIndex(const std::vector<char> &seq, int p) {
  int *first = nullptr, *list = nullptr;
  EXPECT_EQ(CreateKeyList(seq.data(), int(seq.size()), &first, &list, p), 0);
  const size_t keys = size_t(1) << gp_seeds_bitweight[p];
  const int windows = std::max(0, int(seq.size()) - gp_seeds_span[p] + 1);
  Index index{std::vector<int>(first, first + keys + 1), std::vector<int>(list, list + windows + 1)};
  free(first);
  free(list);
  return index;
}

// Positions stored under key k.
std::vector<int> KeyRun(const Index &index, int k) {
  return std::vector<int>(index.list.begin() + index.first[k], index.list.begin() + std::max(index.first[k], index.first[k + 1]));
}

int StoredCount(const Index &index) { return index.first.back(); }

class KeyIndex : public ::testing::Test {
 protected:
  void SetUp() override { ResetForTest(); }
  void TearDown() override { ResetForTest(); }
};

TEST_F(KeyIndex, PatternMeasures) {
  struct Case {
    const char *text, *stored;
    int weight, span;
  };
  const Case cases[] = {
      {"#@_##_##_#__@_###", "#@_##_##_#__@_###", 20, 17},
      {"#_##@___##___#___#@#_#", "#_##@___##___#___#@#_#", 20, 22},
      {"#x@", "#_@", 3, 3},  // a foreign character becomes '_'
      {"_#_", "_#_", 2, 3},  // leading and trailing '_' count in the span
      {"__", "__", 0, 2},
      {"a.b", "___", 0, 3},
  };
  std::vector<std::string> texts;
  for (const Case &c : cases) texts.push_back(c.text);
  UsePatterns(texts);
  for (int twice = 0; twice < 2; twice++) {
    for (int p = 0; p < gp_nb_seeds; p++) {
      EXPECT_STREQ(gp_motifs[p], cases[p].stored) << cases[p].text;
      EXPECT_EQ(gp_seeds_bitweight[p], cases[p].weight) << cases[p].text;
      EXPECT_EQ(gp_seeds_span[p], cases[p].span) << cases[p].text;
    }
    EXPECT_EQ(gp_seeds_span_min, 2);
    EXPECT_EQ(ComputeLength(), 0);  // a second call gives the same measures
  }
  UsePatterns({QARN_DEFAULT_SEED_0, QARN_DEFAULT_SEED_1});
  EXPECT_EQ(gp_seeds_span_min, 17);
}

TEST_F(KeyIndex, BitCountTable) {
  ASSERT_NE(gp_automata, nullptr);
  EXPECT_EQ(gp_automata[0], 0);
  EXPECT_EQ(gp_automata[20], 2);
  EXPECT_EQ(gp_automata[0x8001], 2);
  EXPECT_EQ(gp_automata[65535], 16);
}

TEST_F(KeyIndex, KeyBitLayout) {
  // '#' G = 2 at bits 0-1, '@' T low bit 1 at bit 2, '_', '#' C = 3 at bits 3-4.
  UsePatterns({"#@_#"});
  std::vector<char> seq = Codes("GTACG");
  EXPECT_EQ(Key(seq.data(), 0, 0), 2 + (1 << 2) + (3 << 3));
  // Any ambiguous base in the window, even under '_', gives key 0.
  seq = Codes("GTNC");
  EXPECT_EQ(Key(seq.data(), 0, 0), 0);
}

TEST_F(KeyIndex, TransitionAtAtPositionKeepsTheKey) {
  // Pattern 0 has '@' at offset 1 and '#' at offset 0.
  std::vector<char> base = Codes("AGCTTGACCATGGTACA");
  std::vector<char> transition = base, transversion = base, hash_transition = base;
  transition[1] = Codes("A")[0];      // G -> A
  transversion[1] = Codes("T")[0];    // G -> T
  hash_transition[0] = Codes("G")[0]; // A -> G under '#'
  int key = Key(base.data(), 0, 0);
  EXPECT_EQ(Key(transition.data(), 0, 0), key);
  EXPECT_NE(Key(transversion.data(), 0, 0), key);
  EXPECT_NE(Key(hash_transition.data(), 0, 0), key);
}

// The rolling keys equal the plain Key on every window, for the default
// patterns and for shapes at the limits of the packed window.
TEST_F(KeyIndex, KeyScanMatchesKeyOnRandomSequences) {
  const std::vector<std::vector<std::string>> sets = {
      {QARN_DEFAULT_SEED_0, QARN_DEFAULT_SEED_1},
      {"#", "@", "_", "_#_", "@@@@", "#_#_#"},
      {"################", "#@#@#@#@#@#@#@#@#@#@#_______#@#@", "___@__#___________________#___@"},
      {"______", "_____________________________#__", "#_____________________________@_"},
      {"#_____________________________________@", "__##__##__##__##__##__##__##__##__##",
       "@_______________________________#"}};  // above 32 bases
  for (unsigned seed = 1; seed <= 4; seed++) {
    std::mt19937 rng(seed);
    for (const auto &set : sets) {
      UsePatterns(set);
      std::vector<char> seq = RandomCodes(rng, 3000, seed * 20);
      for (int p = 0; p < gp_nb_seeds; p++) {
        int windows = int(seq.size()) - gp_seeds_span[p] + 1;
        KeyScan scan;
        KeyScanStart(&scan, seq.data(), 0, p);
        for (int i = 0; i < windows; i++)
          ASSERT_EQ(KeyScanNext(&scan), Key(seq.data(), i, p))
              << "seed " << seed << " pattern " << gp_motifs[p] << " window " << i;
        // Starting in the middle gives the same keys.
        KeyScanStart(&scan, seq.data(), 777, p);
        for (int i = 777; i < windows; i++) ASSERT_EQ(KeyScanNext(&scan), Key(seq.data(), i, p)) << seed;
      }
    }
  }
}

// A pattern text changed after ComputeLength (same span or not) is scanned
// with its own table, never with the one built for the old text.
TEST_F(KeyIndex, KeyScanFollowsPatternTextChangedAfterMeasuring) {
  UsePatterns({"#@_#", "##@@"});
  std::mt19937 rng(8);
  std::vector<char> seq = RandomCodes(rng, 500, 20);
  gp_motifs[0][0] = '@';  // "@@_#"
  free(gp_motifs[1]);
  gp_motifs[1] = strdup("#_#_#_@");
  for (int p = 0; p < 2; p++) {
    KeyScan scan;
    KeyScanStart(&scan, seq.data(), 0, p);
    const int windows = int(seq.size()) - int(strlen(gp_motifs[p])) + 1;
    for (int i = 0; i < windows; i++) ASSERT_EQ(KeyScanNext(&scan), Key(seq.data(), i, p)) << p << " " << i;
  }
}

// Every entry of both tables equals the index built from the definition.
TEST_F(KeyIndex, IndexMatchesDefinitionOnRandomSequences) {
  struct Case {
    std::vector<std::string> patterns;
    int length, ambiguous_per_mille;
  };
  // Small weights make keys frequent enough for the threshold to act.
  const Case cases[] = {{{QARN_DEFAULT_SEED_0, QARN_DEFAULT_SEED_1}, 20000, 30},
                        {{"#", "@_@", "#_@"}, 60000, 5},
                        {{"##_#", "@###@"}, 30000, 100},
                        {{"#_____________________________________#"}, 9000, 10}};
  for (unsigned seed = 11; seed <= 13; seed++) {
    std::mt19937 rng(seed);
    for (const Case &c : cases) {
      UsePatterns(c.patterns);
      std::vector<char> seq = RandomCodes(rng, c.length, c.ambiguous_per_mille);
      for (int p = 0; p < gp_nb_seeds; p++) {
        Index got = BuildIndex(seq, p), want = ReferenceIndex(seq, p);
        ASSERT_EQ(got.first, want.first) << "seed " << seed << " pattern " << gp_motifs[p];
        ASSERT_EQ(got.list, want.list) << "seed " << seed << " pattern " << gp_motifs[p];
        EXPECT_EQ(got.list.back(), -1);
      }
    }
  }
}

TEST_F(KeyIndex, RunsHoldIncreasingPositionsOfTheirKey) {
  std::mt19937 rng(5);
  std::vector<char> seq = RandomCodes(rng, 50000, 10);
  Index index = BuildIndex(seq, 0);
  for (int k = 0; k + 1 < int(index.first.size()); k++) {
    std::vector<int> run = KeyRun(index, k);
    for (size_t j = 0; j < run.size(); j++) {
      ASSERT_EQ(Key(seq.data(), run[j], 0), k);
      if (j) {
        ASSERT_LT(run[j - 1], run[j]);
      }
    }
  }
}

TEST_F(KeyIndex, SequenceShorterThanSpanHasNoWindow) {
  for (int n : {0, 1, 16}) {  // span of pattern 0 is 17
    std::vector<char> seq(std::max(n, 1), 2);
    seq.resize(n);
    Index index = BuildIndex(seq, 0);
    EXPECT_EQ(index.list, std::vector<int>{-1}) << n;
    EXPECT_EQ(StoredCount(index), 0);
  }
  // Exactly one window.
  std::vector<char> seq = Codes("AGCTTGACCATGGTACA");
  Index index = BuildIndex(seq, 0);
  EXPECT_EQ(index.list, (std::vector<int>{0, -1}));
  EXPECT_EQ(KeyRun(index, Key(seq.data(), 0, 0)), std::vector<int>{0});
}

TEST_F(KeyIndex, AmbiguousAndUniformWindowsAreNotStored) {
  UsePatterns({"#@_#"});
  // GGGG windows are stored; every window over the N, and the poly-A and
  // poly-C windows (keys 0 and K - 1) are not.
  std::vector<char> seq = Codes("GGGGNGGGGAAAAAACCCCCCTTTTT");
  Index index = BuildIndex(seq, 0);
  std::vector<int> stored(index.list.begin(), index.list.begin() + StoredCount(index));
  for (int pos : stored) {
    EXPECT_FALSE(pos >= 1 && pos <= 4) << pos;    // windows holding the N
    EXPECT_FALSE(pos >= 9 && pos <= 11) << pos;   // AAAA
    EXPECT_FALSE(pos >= 15 && pos <= 17) << pos;  // CCCC
  }
  EXPECT_EQ(KeyRun(index, Key(seq.data(), 0, 0)), (std::vector<int>{0, 5}));  // GGGG
  EXPECT_EQ(Key(seq.data(), 1, 0), 0);
  EXPECT_EQ(KeyRun(index, 0), std::vector<int>{});
  EXPECT_EQ(KeyRun(index, 31), std::vector<int>{});  // K - 1
  // TTTT (T low bit 1 under '@', T = 1 under '#') is an ordinary key.
  EXPECT_EQ(KeyRun(index, 1 + 4 + 8), (std::vector<int>{21, 22}));
}

TEST_F(KeyIndex, PatternWithoutSignificantPositionStoresNothing) {
  UsePatterns({"___"});
  std::vector<char> seq = Codes("ACGTACGT");
  Index index = BuildIndex(seq, 0);
  EXPECT_EQ(index.first, (std::vector<int>{0, 0}));
  EXPECT_EQ(index.list, std::vector<int>(7, -1));
}

// Pattern "#": the key of a window is its base; A (key 0) sets maxcount.
TEST_F(KeyIndex, FrequencyThreshold) {
  struct Case {
    int a, t, g;
    bool t_enabled, g_enabled;
  };
  const Case cases[] = {
      {10000, 9901, 9900, false, true},  // T = 9900
      {10000, 9900, 9899, true, true},
      {2020, 2001, 2000, false, true},   // t = 1999, T = 2000
      {2021, 2001, 2000, false, true},   // t = 2000
      {1500, 1499, 10, true, true},      // few windows: nothing above 2000
      {30000, 29700, 29701, true, false},
  };
  UsePatterns({"#"});
  for (const Case &c : cases) {
    std::string letters = std::string(c.a, 'A') + std::string(c.t, 'T') + std::string(c.g, 'G') + "C";
    std::vector<char> seq = Codes(letters);
    Index index = BuildIndex(seq, 0);
    EXPECT_EQ(KeyRun(index, 1).size(), c.t_enabled ? size_t(c.t) : 0u) << c.a << " " << c.t;
    EXPECT_EQ(KeyRun(index, 2).size(), c.g_enabled ? size_t(c.g) : 0u) << c.a << " " << c.g;
    EXPECT_TRUE(KeyRun(index, 0).empty());
    EXPECT_TRUE(KeyRun(index, 3).empty());
  }
}

// maxcount * 99 exceeds the 32-bit range here; the threshold is computed in
// 64 bits, so T = 21700000 * 99 / 100 = 21483000 and a key of that count
// stays enabled.
TEST_F(KeyIndex, FrequencyThresholdForHugeCounts) {
  UsePatterns({"#"});
  const int a = 21700000, t = 21483000;
  std::vector<char> seq(size_t(a) + t, 0);
  std::fill(seq.begin() + a, seq.end(), char(1));
  Index index = BuildIndex(seq, 0);
  EXPECT_EQ(KeyRun(index, 1).size(), size_t(t));
  EXPECT_EQ(index.list[0], a);
  EXPECT_EQ(index.list[t], -1);
}

TEST_F(KeyIndex, WeightAboveThirtyIsReportedAsAllocationFailure) {
  UsePatterns({"################"});  // 32 bits
  std::vector<char> seq = Codes("ACGTACGTACGTACGTACGT");
  int *first = nullptr, *list = nullptr;
  EXPECT_EXIT(CreateKeyList(seq.data(), int(seq.size()), &first, &list, 0), ::testing::ExitedWithCode(255),
              "\\* Allocation Error :\"first\", function \"CreateKeyList\\(\\)\"");
}

// ---- entropy ----

// Entropy from the definition: windows as letter strings of codes 0..3.
double ReferenceEntropy(const std::vector<char> &seq, int start, int length, int n) {
  if (length < n) return 0.0;
  std::vector<int> freq(size_t(1) << (2 * n), 0);
  for (int i = start; i + n <= start + length; i++) {
    int word = 0;
    for (int k = 0; k < n; k++) word = word * 4 + seq[i + k];
    freq[word]++;
  }
  double total = length - n + 1, h = 0;
  for (int c : freq)
    if (c) h -= c / total * log(c / total);
  return h / log(2.0);
}

TEST(Entropy, HandWorkedValues) {
  struct Case {
    const char *letters;
    double bits;
  };
  const Case cases[] = {
      {"AAAAAAAAAA", 0.0},  // one trinucleotide
      {"ACG", 0.0},         // exactly one window
      {"AC", 0.0},          // no window
      {"", 0.0},
      {"ATATAT", 1.0},      // ATA, TAT twice each
      {"ATATATA", -(0.6 * log(0.6) + 0.4 * log(0.4)) / log(2.0)},  // ATA 3 of 5, TAT 2 of 5
      {"TANTTC", 1.5},      // N's code sets bits of the A: TAN counts as TTC
  };
  for (const Case &c : cases) {
    std::vector<char> seq = Codes(c.letters);
    EXPECT_DOUBLE_EQ(Entropy(seq.data(), 0, int(seq.size()), 3), c.bits) << c.letters;
  }
}

TEST(Entropy, AllTrinucleotidesOnceGiveSixBits) {
  // Cyclic de Bruijn sequence of order 3 over the four codes, unrolled by
  // two letters: each of the 64 trinucleotides occurs exactly once.
  std::vector<char> db;
  std::vector<int> a(4 * 3, 0);
  std::function<void(int, int)> gen = [&](int t, int p) {
    if (t > 3) {
      if (3 % p == 0)
        for (int j = 1; j <= p; j++) db.push_back(char(a[j]));
    } else {
      a[t] = a[t - p];
      gen(t + 1, p);
      for (int j = a[t - p] + 1; j < 4; j++) {
        a[t] = j;
        gen(t + 1, t);
      }
    }
  };
  gen(1, 1);
  ASSERT_EQ(db.size(), 64u);
  db.push_back(db[0]);
  db.push_back(db[1]);
  EXPECT_NEAR(Entropy(db.data(), 0, 66, 3), 6.0, 1e-12);
  // A stretch inside a longer sequence is measured at its start.
  std::vector<char> padded(5, 0);
  padded.insert(padded.end(), db.begin(), db.end());
  EXPECT_NEAR(Entropy(padded.data(), 5, 66, 3), 6.0, 1e-12);
}

TEST(Entropy, MatchesDefinitionForSeveralWordLengths) {
  std::mt19937 rng(21);
  std::vector<char> seq = RandomCodes(rng, 5000, 0);
  for (int n : {1, 2, 3, 5, 6, 7})
    for (int start : {0, 13})
      for (int length : {n, 50, 1000, 4900})
        EXPECT_DOUBLE_EQ(Entropy(seq.data(), start, length, n), ReferenceEntropy(seq, start, length, n))
            << "n " << n << " start " << start << " length " << length;
}

}  // namespace
