// Seed assembly: the shift table, the scan limits (hit counts against a
// brute-force count of equal-key window pairs), the chaining rules on
// hand-placed windows in an N background (N windows carry the disabled key
// 0), and planted repeats found by the three searches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "assembly/assemble.h"
#include "assembly/tuple.h"
#include "driver/global_var.h"
#include "driver/job.h"
#include "dynprog/prdyn.h"
#include "seeds/kword.h"
#include "test_support.h"

namespace {

std::string ReverseComplement(const std::string &s) {
  std::string r(s.rbegin(), s.rend());
  for (char &c : r) c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'G' ? 'C' : c == 'C' ? 'G' : c;
  return r;
}

std::vector<char> RcCodes(const std::vector<char> &codes) {
  std::vector<char> r(codes.rbegin(), codes.rend());
  for (char &c : r) c ^= 1;
  return r;
}

// Copy of s with a substitution every `every` letters (a transversion to
// keep it simple) and the letter at `deleted` removed (none when -1).
std::string Mutate(const std::string &s, int every, int deleted) {
  std::string m = s;
  for (size_t k = every / 2; k < m.size(); k += every) m[k] = m[k] == 'A' ? 'C' : 'A';
  if (deleted >= 0) m.erase(deleted, 1);
  return m;
}

class AssembleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForTest();
    gp_rho_stat = 187;
    gp_delta_stat = 8;
    gp_minscore = 30;
    initialise_deltashift();
    NewJob(0);
  }

  void TearDown() override { ReleaseTestJob(&job); }

  void NewJob(int strand) {
    ReleaseTestJob(&job);
    job = FeatureAssemble();
    InitFeatureAssemble(&job);
    AttachSharedScratch(&job);
    job.strand = strand;
  }

  std::vector<MA *> MAs() const {
    std::vector<MA *> v;
    for (MA *m = job.first_MA; m; m = m->next) v.push_back(m);
    return v;
  }

  // An MA within `slack` of the given coordinates and chunk, or null.
  MA *Find(int qs, int ss, int qe, int se, int chunk = 0, int slack = 5) const {
    for (MA *m : MAs())
      if (m->chunk == chunk && std::abs(m->query_start - qs) <= slack && std::abs(m->subject_start - ss) <= slack &&
          std::abs(m->query_end - qe) <= slack && std::abs(m->subject_end - se) <= slack)
        return m;
    return nullptr;
  }

  // An MA of the chunk that covers the region (within `slack`) and holds a
  // tuple on its diagonal: a chance hit within rho before a repeat may join
  // its chain and lengthen the MA.
  MA *FindCovering(int qs, int ss, int qe, int se, int chunk, int slack) const {
    for (MA *m : MAs()) {
      bool covers = m->chunk == chunk && m->query_start <= qs + slack && m->subject_start <= ss + slack &&
                    m->query_end >= qe - slack && m->subject_end >= se - slack;
      for (Tuple *t = m->tuples; covers && t; t = t->next)
        if (t->distance == ss - qs) return m;
    }
    return nullptr;
  }

  std::string Describe() const {
    std::string d;
    for (MA *m : MAs())
      d += "[chunk " + std::to_string(m->chunk) + " q " + std::to_string(m->query_start) + ".." +
           std::to_string(m->query_end) + " s " + std::to_string(m->subject_start) + ".." +
           std::to_string(m->subject_end) + " score " + std::to_string(m->blastscore) + "] ";
    return d;
  }

  FeatureAssemble job{};
};

TEST_F(AssembleTest, DeltaShiftOrdersShiftsByDistanceLowerFirst) {
  gp_delta_stat = 2;
  initialise_deltashift();
  std::vector<int> got(deltashift, deltashift + 7);
  EXPECT_EQ(got, (std::vector<int>{0, -1, 1, -2, 2, -3, 3}));
  gp_delta_stat = 0;
  initialise_deltashift();
  EXPECT_EQ(std::vector<int>(deltashift, deltashift + 3), (std::vector<int>{0, -1, 1}));
}

// The unclamped candidate window: slot j holds diagonal d - c + j, and the
// candidate index of each slot follows deltashift.
TEST_F(AssembleTest, WindowSlotsFollowTheShiftOrder) {
  for (int delta : {0, 1, 8, 31}) {
    gp_delta_stat = delta;
    initialise_deltashift();
    const int c = delta + 1;
    for (int k = 0; k < 2 * delta + 2; k++) EXPECT_EQ(CandidateOfSlot(c + deltashift[k], c), k) << delta;
  }
}

// The bit-arithmetic choice of the first candidate against the walk in
// candidate order, on random sets of marked slots.
TEST_F(AssembleTest, FirstMarkedSlotMatchesTheWalkInCandidateOrder) {
  std::mt19937_64 rng(14);
  for (int delta : {0, 1, 2, 8, 20, 31}) {
    const int c = delta + 1, count = 2 * delta + 2;
    const uint64_t all = count == 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
    for (int trial = 0; trial < 20000; trial++) {
      uint64_t marked = rng() & all;
      if (trial % 3 == 0) marked &= rng() & rng();  // sparse sets, the usual case
      if (!marked) continue;
      ASSERT_EQ(FirstMarkedSlot(marked, c), FirstMarkedSlotPlain(marked, c)) << delta << " " << marked;
    }
  }
}

// Brute-force number of seed hits: pairs of windows (scanned i, indexed o)
// with the same enabled key, within the job's limit.
enum class Mode { Forward, Reverse, Double };
int CountHits(const std::vector<char> &indexed, const std::vector<char> &scanned, Mode mode) {
  int n_idx = int(indexed.size()), n = int(scanned.size());
  int L = (mode == Mode::Double ? n_idx : n) - gp_seeds_span_min + 1;
  int hits = 0;
  for (int p = 0; p < gp_nb_seeds; p++) {
    int span = gp_seeds_span[p], top = (1 << gp_seeds_bitweight[p]) - 1;
    for (int i = 0; i + span <= n && i < n - gp_seeds_span_min + 1; i++) {
      int k = Key(scanned.data(), i, p);
      if (k == 0 || k == top) continue;
      for (int o = 0; o + span <= n_idx; o++) {
        bool allowed = mode == Mode::Double || (mode == Mode::Forward ? o < i - gp_distdiag : o < L - i);
        if (allowed && Key(indexed.data(), o, p) == k) hits++;
      }
    }
  }
  return hits;
}

TEST_F(AssembleTest, EveryHitWithinTheScanLimitsIsCounted) {
  // Random sequences with some repeated stretches, so that keys recur.
  std::mt19937 rng(1234);
  std::string a = RandomBases(rng, 700);
  std::string seq = a + a.substr(100, 60) + ReverseComplement(a.substr(300, 50)) + RandomBases(rng, 90) +
                    a.substr(20, 45) + "NNNN" + a.substr(600, 40);
  std::vector<char> codes = Codes(seq);
  int n = int(codes.size());

  Assemble_Single(codes.data(), n, &job);
  EXPECT_EQ(job.nb_seeds, CountHits(codes, codes, Mode::Forward));
  EXPECT_GT(job.nb_seeds, 0);

  std::vector<char> rc = RcCodes(codes);
  NewJob(1);
  Assemble_SingleRev(rc.data(), codes.data(), n, &job);
  EXPECT_EQ(job.nb_seeds, CountHits(rc, codes, Mode::Reverse));
  EXPECT_GT(job.nb_seeds, 0);

  std::vector<char> query = Codes(a.substr(50, 400));
  int sizes[] = {n};
  int starts[] = {0};
  NewJob(0);
  MultiAssemble_Double(query.data(), int(query.size()), codes.data(), n, 1, nullptr, sizes, starts, &job);
  EXPECT_EQ(job.nb_seeds, CountHits(query, codes, Mode::Double));
  EXPECT_GT(job.nb_seeds, 0);
}

// Windows placed by hand in a sequence of N: each copy of a word is a hit
// only where the whole window lies inside the word.
struct Placement {
  std::string word;
  int first, second;  // positions of the two copies
};
std::vector<char> Place(int n, const std::vector<Placement> &words) {
  std::string s(n, 'N');
  for (const Placement &w : words) {
    s.replace(w.first, w.word.size(), w.word);
    s.replace(w.second, w.word.size(), w.word);
  }
  return Codes(s);
}

TEST_F(AssembleTest, ChainingRulesOnPlacedWindows) {
  std::mt19937 rng(99);
  const std::string w1 = RandomBases(rng, 17), w2 = RandomBases(rng, 17);
  const std::string w18 = RandomBases(rng, 18), w22 = RandomBases(rng, 22);
  struct Case {
    const char *name;
    std::vector<Placement> words;
    int seeds, chains;
  } cases[] = {
      {"one isolated hit", {{w1, 100, 300}}, 1, 0},
      {"two hits on one diagonal form a list", {{w18, 100, 300}}, 2, 1},
      {"copies gp_distdiag apart give no hit", {{w1, 100, 136}}, 0, 0},
      {"copies gp_distdiag + 1 apart give a hit", {{w1, 100, 137}}, 1, 0},
      {"two patterns on one window pair start a list", {{w22, 100, 300}}, 7, 1},
      {"same diagonal, rho - 1 behind", {{w1, 100, 400}, {w2, 286, 586}}, 2, 1},
      {"same diagonal, rho behind", {{w1, 100, 400}, {w2, 287, 587}}, 2, 0},
      {"delta + 1 diagonals above the partner", {{w1, 100, 300}, {w2, 150, 359}}, 2, 1},
      {"delta + 2 diagonals above the partner", {{w1, 100, 300}, {w2, 150, 360}}, 2, 0},
      {"delta diagonals below the partner", {{w1, 100, 300}, {w2, 150, 342}}, 2, 1},
      {"delta + 1 diagonals below the partner", {{w1, 100, 300}, {w2, 150, 341}}, 2, 0},
  };
  for (const Case &c : cases) {
    SetUp();
    std::vector<char> seq = Place(700, c.words);
    Assemble_Single(seq.data(), int(seq.size()), &job);
    EXPECT_EQ(job.nb_seeds, c.seeds) << c.name;
    EXPECT_EQ(job.nb_chains_built, c.chains) << c.name;
    EXPECT_EQ(job.first_tl->next, nullptr) << c.name;
    EXPECT_EQ(job.last_tl, job.first_tl) << c.name;
  }
}

TEST_F(AssembleTest, ForwardJobStartsAListWithTheWeightOfTwoBits) {
  // Two 17-letter words 50 apart on one diagonal: one list of two tuples.
  // Forward single-sequence job: 2 + 20 = 22; two-sequence job: 20 + 20.
  std::mt19937 rng(7);
  const std::string w1 = RandomBases(rng, 17), w2 = RandomBases(rng, 17);
  struct Case {
    bool forward;
    int group_size, tested;
  } cases[] = {{true, 11, 1}, {true, 12, 0}, {false, 20, 1}, {false, 21, 0}};
  for (const Case &c : cases) {
    SetUp();
    gp_minimum_score_seeds = c.group_size;
    if (c.forward) {
      std::vector<char> seq = Place(600, {{w1, 100, 300}, {w2, 150, 350}});
      Assemble_Single(seq.data(), int(seq.size()), &job);
    } else {
      std::vector<char> query = Codes(std::string(50, 'N') + w1 + std::string(33, 'N') + w2 + std::string(50, 'N'));
      std::vector<char> subject = Codes(std::string(200, 'N') + w1 + std::string(33, 'N') + w2 + std::string(50, 'N'));
      int sizes[] = {int(subject.size())}, starts[] = {0};
      MultiAssemble_Double(query.data(), int(query.size()), subject.data(), sizes[0], 1, nullptr, sizes, starts,
                           &job);
    }
    EXPECT_EQ(job.nb_chains_built, 1);
    EXPECT_EQ(job.nb_chains_tested, c.tested) << (c.forward ? "forward" : "double") << " s=" << c.group_size;
  }
}

TEST_F(AssembleTest, OverlapMaskShiftedBy32LosesEveryBit) {
  // One pattern of span 37 reading offsets 0-4 and 32-36 (weight 20). Two
  // copies share letters only at offsets 0-4, 32-36 and 64-68, so windows 0
  // and 32 of the copies hit, 32 positions apart on one diagonal: the
  // second extends the first list's tuple with a shift of 32. The forward
  // rule starts the tuple at 2 bits with mask 20; the shifted mask is 0, so
  // the hit adds the bits of 20 AND NOT 0: 2 + 2 = 4.
  free(gp_motifs[0]);
  gp_motifs[0] = strdup("#####___________________________#####");
  gp_nb_seeds = 1;
  ComputeLength();
  std::mt19937 rng(3);
  std::string x = RandomBases(rng, 5), y = RandomBases(rng, 5), z = RandomBases(rng, 5);
  std::string copy1 = x + RandomBases(rng, 27) + y + RandomBases(rng, 27) + z;
  std::string copy2 = x + RandomBases(rng, 27) + y + RandomBases(rng, 27) + z;
  std::string s(500, 'N');
  s.replace(100, copy1.size(), copy1);
  s.replace(300, copy2.size(), copy2);
  std::vector<char> seq = Codes(s);
  for (int group : {2, 3}) {
    NewJob(0);
    gp_minimum_score_seeds = group;
    Assemble_Single(seq.data(), int(seq.size()), &job);
    EXPECT_EQ(job.nb_seeds, 2);
    EXPECT_EQ(job.nb_chains_built, 1);
    EXPECT_EQ(job.nb_chains_tested, group == 2 ? 1 : 0) << "group size " << group;
  }
}

TEST_F(AssembleTest, ShortSequenceHasNoScanPosition) {
  std::vector<char> seq = Codes("ACGTACGTACGTACG");  // 15 < 17
  Assemble_Single(seq.data(), int(seq.size()), &job);
  EXPECT_EQ(job.i_current, 0);
  EXPECT_EQ(job.first_MA, nullptr);
  EXPECT_EQ(job.nb_seeds, 0);
  std::vector<char> rc = RcCodes(seq);
  NewJob(1);
  Assemble_SingleRev(rc.data(), seq.data(), int(seq.size()), &job);
  EXPECT_EQ(job.first_MA, nullptr);
}

TEST_F(AssembleTest, PlantedDirectRepeatIsFound) {
  // [500, 900) copied to 2000 with a substitution every 25 letters and the
  // letter at offset 200 of the copy deleted: the copy ends at 2399.
  std::mt19937 rng(2024);
  std::string s = RandomBases(rng, 3000);
  std::string copy = Mutate(s.substr(500, 400), 25, 200);
  s.replace(2000, copy.size(), copy);
  std::vector<char> seq = Codes(s);
  const double cpu_before = ThreadCpuSeconds();
  Assemble_Single(seq.data(), int(seq.size()), &job);
  const double cpu_used = ThreadCpuSeconds() - cpu_before;
  MA *m = Find(500, 2000, 900, 2399, 0, 10);
  ASSERT_NE(m, nullptr) << Describe();
  EXPECT_GT(m->blastscore, gp_minscore);
  EXPECT_GT(m->blastscore, 800);  // 384 identities, 16 transversions, one gap
  EXPECT_EQ(m->strand, 0);
  EXPECT_EQ(m->tuples->distance, 1500);  // diagonal of the first anchor
  // The stage clocks share out this thread's CPU time of the search: an
  // alignment was made, and together they took no more than the call.
  EXPECT_GT(job.clock_align, 0.0);
  EXPECT_GE(job.clock_chain, 0.0);
  EXPECT_LE(job.clock_chain + job.clock_align, cpu_used + 1e-9);
  EXPECT_EQ(job.last_tl, job.first_tl);
}

TEST_F(AssembleTest, PlantedInvertedRepeatIsFoundOnce) {
  // [500, 900) reverse complemented to 2000: on the reverse complement
  // (length 3000) the partner of subject [500, 900) is query [600, 1000).
  std::mt19937 rng(77);
  std::string s = RandomBases(rng, 3000);
  std::string copy = Mutate(ReverseComplement(s.substr(500, 400)), 30, -1);
  s.replace(2000, copy.size(), copy);
  std::vector<char> seq = Codes(s), rc = RcCodes(seq);
  NewJob(1);
  Assemble_SingleRev(rc.data(), seq.data(), int(seq.size()), &job);
  MA *m = Find(600, 500, 1000, 900);
  ASSERT_NE(m, nullptr) << Describe();
  EXPECT_EQ(m->strand, 1);
  EXPECT_GT(m->blastscore, 800);
  // The same pair seen from the other window would be query [2100, 2500)
  // against subject [2000, 2400): the scan limit never meets it.
  EXPECT_EQ(Find(2100, 2000, 2500, 2400, 0, 50), nullptr) << Describe();
}

TEST_F(AssembleTest, TwoSequenceSearchReportsEachRecord) {
  std::mt19937 rng(31);
  std::string query = RandomBases(rng, 1000);
  std::string r0 = RandomBases(rng, 1500), r1 = RandomBases(rng, 10), r2 = RandomBases(rng, 1200);
  r0.replace(700, 400, query.substr(200, 400));
  std::string copy = Mutate(query.substr(100, 400), 40, -1);
  r2.replace(300, 400, copy);
  std::string text = r0 + r1 + r2;
  std::vector<char> q = Codes(query), t = Codes(text);
  int sizes[] = {1500, 10, 1200}, starts[] = {0, 1500, 1510};
  MultiAssemble_Double(q.data(), 1000, t.data(), int(t.size()), 3, nullptr, sizes, starts, &job);
  EXPECT_NE(Find(200, 700, 600, 1100, 0), nullptr) << Describe();
  EXPECT_NE(Find(100, 300, 500, 700, 2), nullptr) << Describe();
  for (MA *m : MAs()) EXPECT_NE(m->chunk, 1);
  EXPECT_EQ(job.last_tl, job.first_tl);

  // The query record itself as record 0 of the subject set: the identical
  // copy lies on diagonal L and is found whole.
  NewJob(0);
  std::string text2 = query + r2;
  std::vector<char> t2 = Codes(text2);
  int sizes2[] = {1000, 1200}, starts2[] = {0, 1000};
  MultiAssemble_Double(q.data(), 1000, t2.data(), int(t2.size()), 2, nullptr, sizes2, starts2, &job);
  MA *self = Find(0, 0, 1000, 1000, 0, 2);
  ASSERT_NE(self, nullptr) << Describe();
  EXPECT_EQ(self->blastscore, 3000);
  EXPECT_NE(Find(100, 300, 500, 700, 1), nullptr) << Describe();
}

TEST_F(AssembleTest, LongSequenceWithManyRepeatsAcrossHandOffs) {
  // 40 kb with 30 planted direct repeats of 150 to 450 letters, some spanning
  // a multiple of 8192; every one is found (on its own diagonal), and the
  // periodic hand-offs release every list. (A chance hit within rho before a
  // repeat, on a nearby diagonal, may start its chain: the MA then begins
  // earlier.)
  std::mt19937 rng(555);
  std::string s = RandomBases(rng, 40000);
  struct Repeat {
    int from, to, length;
  };
  std::vector<Repeat> repeats;
  for (int k = 0; k < 30; k++) {
    int length = 150 + int(rng() % 300);
    int to = 1000 + k * 1300;
    if (k == 6) to = 8192 - 100;
    int from = int(rng() % (to - 600)) / 2;
    repeats.push_back({from, to, length});
  }
  for (const Repeat &r : repeats) s.replace(r.to, r.length, Mutate(s.substr(r.from, r.length), 20, -1));
  std::vector<char> seq = Codes(s);
  Assemble_Single(seq.data(), int(seq.size()), &job);
  for (const Repeat &r : repeats)
    EXPECT_NE(FindCovering(r.from, r.to, r.from + r.length, r.to + r.length, 0, 10), nullptr)
        << "repeat " << r.from << " -> " << r.to << " length " << r.length << Describe();
  EXPECT_EQ(job.last_tl, job.first_tl);
}

}  // namespace

namespace {

TEST_F(AssembleTest, SmallHashPoolsKeepEveryListAccounted) {
  // A background rich in seed hits (mostly A and C) with diverged repeats,
  // searched with pools from 2 elements up: the tables forget diagonals all
  // the time, and every list must still be handed off and released (run
  // under the address sanitizer, any use of a released tuple fails).
  std::mt19937 rng(8);
  std::string s;
  for (int k = 0; k < 30000; k++) s += "ACGT"[(rng() % 8 == 0 ? 2 : 0) + rng() % 2];
  for (int k = 0; k < 40; k++) {
    int to = 600 + k * 700, length = 120 + int(rng() % 200), from = int(rng() % (to - 300)) / 2;
    s.replace(to, length, Mutate(s.substr(from, length), 15, length / 2));
  }
  std::vector<char> seq = Codes(s), rc = RcCodes(seq);
  for (int elements : {2, 3, 8, 64, 256, 1024, 4096}) {
    gp_hash_element = elements;
    NewJob(0);
    Assemble_Single(seq.data(), int(seq.size()), &job);
    EXPECT_EQ(job.last_tl, job.first_tl);
    EXPECT_GT(job.nb_chains_built, 0);
    NewJob(1);
    Assemble_SingleRev(rc.data(), seq.data(), int(seq.size()), &job);
    EXPECT_EQ(job.last_tl, job.first_tl);
  }
}

}  // namespace

namespace {

// Subject record of `n` N with `stretch` at `at`; query of `q` N with
// `stretch` at `qat` and the 18-letter pieces of it starting at the given
// stretch offsets copied to the given query positions.
struct TwoSided {
  std::vector<char> query, subject;
};
TwoSided PlaceTwoSided(int q, int n, const std::string &stretch, int qat, int at,
                       const std::vector<std::pair<int, int>> &pieces) {
  std::string query(q, 'N'), subject(n, 'N');
  query.replace(qat, stretch.size(), stretch);
  subject.replace(at, stretch.size(), stretch);
  for (const auto &piece : pieces) query.replace(piece.second, 18, stretch.substr(piece.first, 18));
  return {Codes(query), Codes(subject)};
}

TEST_F(AssembleTest, StaleTupleEntriesKeepTheirPlaceInTheTuplePool) {
  // Tuple pool of 2. A long copy B (subject [7000, 8400) = query
  // [100, 1500)) grows one tuple on its diagonal from 7001 on; its entry is
  // never renewed. List A (two hits at 7500) takes the second element and is
  // complete at the hand-off of 8192, which leaves its entry naming no
  // tuple. List C (two hits at 8250) then needs an element: the pool is
  // still full, so the oldest entry, B's, is recycled, and B's next hit
  // (8252) starts a new chain B'. Removing A's entry at the hand-off would
  // instead give C a free element and keep B whole.
  gp_nb_seeds = 1;
  ComputeLength();
  gp_hash_element = 2;
  std::mt19937 rng(1);
  const std::string b = RandomBases(rng, 1400);
  TwoSided t = PlaceTwoSided(2200, 8600, b, 100, 7000, {{500, 1600}, {1250, 2000}});
  int sizes[] = {8600}, starts[] = {0};
  MultiAssemble_Double(t.query.data(), 2200, t.subject.data(), 8600, 1, nullptr, sizes, starts, &job);
  ASSERT_EQ(job.nb_seeds, 1384 + 2 + 2);  // no chance hit disturbs the pools
  EXPECT_EQ(job.nb_chains_built, 4);
  int on_b = 0;
  for (MA *m : MAs()) on_b += m->tuples->distance == 6900;
  EXPECT_EQ(on_b, 2) << Describe();

  // With room for every entry, B stays one chain.
  NewJob(0);
  gp_hash_element = 16;
  MultiAssemble_Double(t.query.data(), 2200, t.subject.data(), 8600, 1, nullptr, sizes, starts, &job);
  EXPECT_EQ(job.nb_chains_built, 3);
  EXPECT_EQ(MAs().size(), 1u) << Describe();
}

}  // namespace

namespace {

TEST_F(AssembleTest, ShiftedCandidatesAreClampedPerJob) {
  std::mt19937 rng(17);
  const std::string w1 = RandomBases(rng, 17), w2 = RandomBases(rng, 17);

  // Reverse job, n = 700, L = 684. Partner: scanned 250 against reverse
  // complement 251, diagonal L - 1. Hit: scanned 300 against 280, diagonal
  // L + 20, 50 positions later with a later query position. All its shifted
  // candidates lie above L - 1 and are clamped to L - 1, where the partner is.
  std::string s(700, 'N');
  s.replace(250, 17, w1);
  s.replace(700 - 251 - 17, 17, ReverseComplement(w1));
  s.replace(300, 17, w2);
  s.replace(700 - 280 - 17, 17, ReverseComplement(w2));
  std::vector<char> seq = Codes(s), rc = RcCodes(seq);
  NewJob(1);
  Assemble_SingleRev(rc.data(), seq.data(), 700, &job);
  EXPECT_EQ(job.nb_seeds, 2);
  EXPECT_EQ(job.nb_chains_built, 1) << "reverse job";

  // Two-sequence job, query of 200 (L = 184): hits at subject 500 and 550 on
  // diagonals L + 400 and L + 401, far above L - 1 but inside i + 1 .. i + L,
  // so the second finds the first one diagonal below.
  std::string query(200, 'N'), subject(700, 'N');
  query.replace(100, 17, w1);
  subject.replace(500, 17, w1);
  query.replace(149, 17, w2);
  subject.replace(550, 17, w2);
  std::vector<char> q = Codes(query), t = Codes(subject);
  int sizes[] = {700}, starts[] = {0};
  NewJob(0);
  MultiAssemble_Double(q.data(), 200, t.data(), 700, 1, nullptr, sizes, starts, &job);
  EXPECT_EQ(job.nb_seeds, 2);
  EXPECT_EQ(job.nb_chains_built, 1) << "two-sequence job";
}

}  // namespace

namespace {

// A partner feed that searches each block when the scan takes it, in the
// scan's thread, with the block length chosen by the test.
struct InlineFeed {
  PartnerFeed feed;
  FeatureAssemble workspace;
  ScanShape shape;
  HitEvents found;
  int length;
};

InlineFeed *MakeInlineFeed(int length) {
  InlineFeed *f = new InlineFeed{};
  f->length = length;
  InitFeatureAssemble(&f->workspace);
  StartPartnerWorkspace(&f->workspace);
  f->feed = PartnerFeed{
      f, [](void *, QueryIndex *index, const char *indexed, int n) { BuildQueryIndex(index, indexed, n); },
      [](void *c, const ScanShape *shape) {
        static_cast<InlineFeed *>(c)->shape = *shape;
        return static_cast<InlineFeed *>(c)->length;
      },
      [](void *c, int block) -> const HitEvents * {
        InlineFeed &g = *static_cast<InlineFeed *>(c);
        const int start = block * g.length;
        SearchPartnersOfBlock(&g.workspace, g.shape, start, std::min(g.shape.windows, start + g.length), &g.found);
        return &g.found;
      },
      [](void *, int) {}, [](void *) {}};
  return f;
}

void FreeInlineFeed(InlineFeed *f) {
  EndPartnerWorkspace(&f->workspace);
  FreeHitEvents(&f->found);
  delete f;
}

// The job's MA list and counters, in a form two runs can be compared by.
std::string Outcome(const FeatureAssemble &job) {
  std::string d = std::to_string(job.nb_seeds) + " seeds, " + std::to_string(job.nb_chains_built) + " built, " +
                  std::to_string(job.nb_chains_tested) + " tested:";
  for (MA *m = job.first_MA; m; m = m->next) {
    d += " [" + std::to_string(m->chunk) + " " + std::to_string(m->query_start) + "-" +
         std::to_string(m->query_end) + " " + std::to_string(m->subject_start) + "-" +
         std::to_string(m->subject_end) + " " + std::to_string(m->blastscore);
    for (Tuple *t = m->tuples; t; t = t->next)
      d += " " + std::to_string(t->occurrence) + "/" + std::to_string(t->distance) + "/" + std::to_string(t->size) +
           "/" + std::to_string(t->bitweight);
    d += "]";
  }
  return d;
}

TEST_F(AssembleTest, BlockPartnerSearchesGiveTheScanOfOneThread) {
  // A hit-rich background with diverged repeats (as above) searched by the
  // three searches, each once as one pass and once with its partner
  // searches done block by block: blocks shorter and longer than rho, pools
  // from 2 elements (which forget partners all the time) up. The MAs, their
  // tuples and the counters must be the same.
  std::mt19937 rng(23);
  std::string s;
  for (int k = 0; k < 12000; k++) s += "ACGT"[(rng() % 8 == 0 ? 2 : 0) + rng() % 2];
  for (int k = 0; k < 15; k++) {
    int to = 600 + k * 700, length = 120 + int(rng() % 200), from = int(rng() % (to - 300)) / 2;
    s.replace(to, length, Mutate(s.substr(from, length), 15, length / 2));
  }
  const std::vector<char> seq = Codes(s), rc = RcCodes(seq);
  const std::vector<char> query = Codes(s.substr(2000, 3000) + s.substr(8000, 2500));
  int sizes[] = {int(seq.size())}, starts[] = {0};
  auto run = [&](int search, int length) {
    NewJob(search == 1 ? 1 : 0);
    InlineFeed *feed = length ? MakeInlineFeed(length) : nullptr;
    job.partner_feed = feed ? &feed->feed : nullptr;
    if (search == 0) Assemble_Single(seq.data(), int(seq.size()), &job);
    if (search == 1) Assemble_SingleRev(rc.data(), seq.data(), int(seq.size()), &job);
    if (search == 2)
      MultiAssemble_Double(query.data(), int(query.size()), seq.data(), sizes[0], 1, nullptr, sizes, starts, &job);
    job.partner_feed = nullptr;
    if (feed) FreeInlineFeed(feed);
    return Outcome(job);
  };
  for (int elements : {2, 64, 16384}) {
    gp_hash_element = elements;
    for (int search = 0; search < 3; search++) {
      const std::string one_pass = run(search, 0);
      for (int length : {1, 50, 187, 1000, 8193})
        EXPECT_EQ(run(search, length), one_pass) << "search " << search << ", " << elements << " elements, blocks of "
                                                 << length;
    }
  }
}

}  // namespace
