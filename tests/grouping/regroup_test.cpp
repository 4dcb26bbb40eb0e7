#include "grouping/regroup.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "assembly/tuple.h"
#include "driver/global_var.h"
#include "driver/job.h"
#include "grouping/avl.h"
#include "grouping/list.h"
#include "test_support.h"

using namespace grouping;

namespace {

struct Box {
  int qs, ss, qe, se, score;
};

bool operator==(const Box &a, const Box &b) {
  return a.qs == b.qs && a.ss == b.ss && a.qe == b.qe && a.se == b.se && a.score == b.score;
}

std::ostream &operator<<(std::ostream &os, const Box &b) {
  return os << "q[" << b.qs << "," << b.qe << ") s[" << b.ss << "," << b.se << ") score " << b.score;
}

// Sweeps over hand-built MA lists. Costs are fixed for hand computation:
// gap open 10, gap extension 2, best substitution score 5, seed span 12.
class Sweep : public testing::Test {
 protected:
  void SetUp() override {
    ResetForTest();
    gp_cost_gap_opened = 10;
    gp_cost_gap_continued = 2;
    gp_cost_max_substitution_matrix = 5;
    gp_seeds_span[0] = 12;
    gp_textsize = 1000000;
    job = new FeatureAssemble{};
  }
  void TearDown() override {
    for (MA *m = job->first_MA; m;) {
      MA *next = m->next;
      FreeMA(m);
      m = next;
    }
    delete job;
    ResetForTest();
  }

  static Tuple *NewTuple(int occurrence, int size, int distance) {
    Tuple *t = static_cast<Tuple *>(calloc(1, sizeof(Tuple)));
    t->occurrence = occurrence;
    t->size = size;
    t->distance = distance;
    return t;
  }

  // Appends an MA; without tuples given it gets one tuple at its start.
  MA *Add(Box b, std::vector<Tuple *> tuples = {}, int chunk = 0, int strand = 0) {
    MA *m = static_cast<MA *>(calloc(1, sizeof(MA)));
    m->query_start = b.qs;
    m->subject_start = b.ss;
    m->query_end = b.qe;
    m->subject_end = b.se;
    m->blastscore = b.score;
    m->chunk = chunk;
    m->strand = uint8_t(strand);
    if (tuples.empty()) tuples.push_back(NewTuple(b.ss, 0, b.ss - b.qs));
    for (size_t i = 0; i + 1 < tuples.size(); i++) tuples[i]->next = tuples[i + 1];
    m->tuples = tuples[0];
    m->prev = job->last_MA;
    if (job->last_MA)
      job->last_MA->next = m;
    else
      job->first_MA = m;
    job->last_MA = m;
    return m;
  }

  // Runs the sweep; returns what it wrote to standard error.
  std::string Run() {
    testing::internal::CaptureStderr();
    main_multi_regroup(job->first_MA, job);
    return testing::internal::GetCapturedStderr();
  }

  std::vector<Box> Boxes() const {
    std::vector<Box> out;
    const MA *prev = nullptr;
    for (const MA *m = job->first_MA; m; m = m->next) {
      out.push_back({m->query_start, m->subject_start, m->query_end, m->subject_end, m->blastscore});
      EXPECT_EQ(m->prev, prev);
      EXPECT_NE(m->tuples, nullptr);
      prev = m;
    }
    EXPECT_EQ(job->last_MA, prev);
    return out;
  }

  static std::vector<const Tuple *> Chain(const MA *m) {
    std::vector<const Tuple *> out;
    for (const Tuple *t = m->tuples; t; t = t->next) out.push_back(t);
    return out;
  }

  int Links() const { return job->nb_postprocessed_grouping_links; }

  FeatureAssemble *job = nullptr;
};

// A on diagonal 0, B on diagonal 0 starting 5 positions after A ends.
// Link score 100 + 100 - 10 - (0 - 1) * 2 - 5 = 187. Merge: l = 0,
// c = 10 + (0 - 1) * 2 = 8, h = 100 - 5 = 95, score 100 + 95 - 8 = 187.
TEST_F(Sweep, NeighboursOnOneDiagonalMerge) {
  Tuple *ta = NewTuple(150, 40, 0), *tb = NewTuple(260, 40, 0);
  MA *a = Add({100, 100, 200, 200, 100}, {ta});
  Add({205, 205, 305, 305, 100}, {tb});
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Boxes(), (std::vector<Box>{{100, 100, 305, 305, 187}}));
  EXPECT_EQ(job->first_MA, a);
  EXPECT_EQ(job->last_MA, a);
  EXPECT_EQ(Chain(a), (std::vector<const Tuple *>{ta, tb}));
  EXPECT_EQ(ta->occurrence, 150);
  EXPECT_EQ(ta->size, 40);
  EXPECT_EQ(Links(), 1);
  // Window 16 (entered twice: merged, then repeated), then 256, 4096, 65536.
  EXPECT_EQ(job->nb_postprocessed_ma, 2 + 1 + 1 + 1 + 1);
  // First pass: A sees itself; B sees itself and A; merged A sees itself.
  // Each later pass: A sees itself.
  EXPECT_EQ(job->nb_postprocessed_grouping_tests, 4 + 1 + 1 + 1 + 1);
}

// Pairs that must never link, each beside a near twin that does.
TEST_F(Sweep, LinkConditions) {
  struct Case {
    const char *what;
    Box a, b;
    bool merges;
  } cases[] = {
      {"query overlap", {100, 100, 200, 200, 100}, {195, 205, 300, 305, 100}, false},
      {"subject overlap", {100, 100, 200, 200, 100}, {205, 195, 300, 300, 100}, false},
      // s = 200 + 100 - 10 + 2 - g must exceed 200: g = 91 links, 92 not.
      {"score just above", {100, 100, 200, 200, 200}, {291, 291, 391, 391, 100}, true},
      {"score equal to the better", {100, 100, 200, 200, 200}, {292, 292, 392, 392, 100}, false},
      // Gap product (2047 + 1) * (2047 + 1) = 4194304 is allowed, one more row is not.
      {"gap product at the bound", {100, 100, 200, 200, 100000}, {2247, 2247, 3000, 3000, 100000}, true},
      {"gap product above the bound", {100, 100, 200, 200, 100000}, {2248, 2247, 3001, 3000, 100000}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Add(c.a);
    Add(c.b);
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(Boxes().size(), c.merges ? 1u : 2u);
    EXPECT_EQ(Links(), c.merges ? 1 : 0);
    if (!c.merges) {
      EXPECT_EQ(Boxes(), (std::vector<Box>{c.a, c.b}));
    }
  }
}

TEST_F(Sweep, DifferentChunksAndStrandsNeverMerge) {
  const Box a = {100, 100, 200, 200, 100}, b = {205, 205, 305, 305, 100}, c = {310, 310, 410, 410, 100};
  // A and C share a chunk but are separated by B: three runs.
  Add(a, {}, 0);
  Add(b, {}, 1);
  Add(c, {}, 0);
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Boxes(), (std::vector<Box>{a, b, c}));
  EXPECT_EQ(Links(), 0);
  EXPECT_EQ(job->nb_postprocessed_ma, 3 * 4);

  TearDown();
  SetUp();
  Add(a, {}, 0, 0);
  Add(b, {}, 0, 1);
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Boxes(), (std::vector<Box>{a, b}));
}

TEST_F(Sweep, CoefficientZeroOrOneChangesNothing) {
  for (int mul : {0, 1}) {
    SCOPED_TRACE(mul);
    TearDown();
    SetUp();
    gp_win_mul = mul;
    const Box a = {100, 100, 200, 200, 100}, b = {205, 205, 305, 305, 100};
    Add(a);
    Add(b);
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(Boxes(), (std::vector<Box>{a, b}));
    EXPECT_EQ(job->nb_postprocessed_ma, 0);
    EXPECT_EQ(job->nb_postprocessed_grouping_tests, 0);
    EXPECT_EQ(Links(), 0);
  }
}

// Passes counted through nb_postprocessed_ma over two MAs that never link.
TEST_F(Sweep, WindowScales) {
  struct Case {
    int min, max, mul, passes;
  } cases[] = {
      {16, 262144, 16, 4},        // 16, 256, 4096, 65536
      {0, 100, 16, 1},            // window 0 once, then the size no longer grows
      {300, 100, 16, 0},          // minimum above maximum: no pass
      {1 << 30, INT_MAX, 16, 1},  // the next size would leave the 32-bit range
      {16, INT_MAX, 2, 27},       // 2^4 .. 2^30
  };
  const Box a = {100, 100, 200, 200, 100}, b = {195, 205, 300, 305, 100};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << "," << c.max << " x" << c.mul);
    TearDown();
    SetUp();
    gp_win_min = c.min;
    gp_win_max = c.max;
    gp_win_mul = c.mul;
    Add(a);
    Add(b);
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(job->nb_postprocessed_ma, 2 * c.passes);
    EXPECT_EQ(Boxes(), (std::vector<Box>{a, b}));
  }
}

TEST_F(Sweep, AbsorbedLastMAMovesLastMA) {
  const Box x = {5000, 9000, 5100, 9100, 100};  // far from the others
  Add({100, 100, 200, 200, 100});
  Add(x);
  MA *a = Add({9200, 9200, 9300, 9300, 100});
  Add({9305, 9305, 9405, 9405, 100});
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Boxes(), (std::vector<Box>{{100, 100, 200, 200, 100}, x, {9200, 9200, 9405, 9405, 187}}));
  EXPECT_EQ(job->last_MA, a);
  EXPECT_EQ(a->next, nullptr);
}

// C is the best customer of P1 and of P2, but P2 is C's best producer:
// P1 -> C: shift 5, s = 200 - 10 - 4 * 2 - 5 = 177; P2 -> C: s = 200 - 10 + 2 - 3 = 189.
// P1 and P2 overlap on the subject, so they are not linked to each other.
// Merge of P2 and C: l = 0, c = 8, h = 100 - 3 = 97, score 100 + 89 = 189.
TEST_F(Sweep, CustomerMergesWithItsBestProducer) {
  const Box p1 = {100, 105, 385, 390, 100};
  Add(p1);
  Add({386, 386, 392, 392, 100});
  Add({395, 395, 500, 500, 100});
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Boxes(), (std::vector<Box>{p1, {386, 386, 500, 500, 189}}));
  EXPECT_EQ(Links(), 1);
}

// Three MAs; L has subject length 0 and ends where T ends. When L enters,
// P (ended at 200) leaves the window and absorbs T (link 187, score 187);
// the merged P inherits T's customer L and re-enters behind L (equal
// subject ends). At the end of the pass L leaves first, alone: it must leave
// the customer table of the merged P, which is read when P leaves next.
// The repeated pass then links P -> L: shift 0, s = 187 + 100 - 10 + 2 = 279;
// merge: l = 5, c = 10 + 4 * 2 = 18, h = 100 - 0, score 187 + 82 = 269.
TEST_F(Sweep, ElementLeavingAloneLeavesItsProducersTables) {
  Tuple *tp = NewTuple(150, 0, 0), *tt = NewTuple(250, 0, 0), *tl = NewTuple(305, 0, -5);
  MA *p = Add({100, 100, 200, 200, 100}, {tp});
  Add({205, 205, 305, 305, 100}, {tt});
  Add({305, 305, 310, 305, 100}, {tl});
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Boxes(), (std::vector<Box>{{100, 100, 310, 305, 269}}));
  EXPECT_EQ(Chain(p), (std::vector<const Tuple *>{tp, tt, tl}));
  EXPECT_EQ(Links(), 2);
}

// As above with a fourth MA M that L absorbs: L then leaves merged while the
// merged P still names L's element; P must name L's re-entered element.
// Scores: T -> L 392; P absorbs T (187); L -> M 392 beats P -> M 269 (shift
// 5: 187 + 100 - 10 - 8); L absorbs M: l = 5, c = 18, h = 100, score 382;
// P -> merged L: 187 + 382 - 10 + 2 = 561; P absorbs L: l = 5, c = 18,
// h = 382, score 187 + 364 = 551.
TEST_F(Sweep, MergedElementReplacesItselfInProducersTables) {
  Tuple *tp = NewTuple(150, 0, 0), *tt = NewTuple(250, 0, 0);
  Tuple *tl = NewTuple(305, 0, -5), *tm = NewTuple(340, 0, -5);
  MA *p = Add({100, 100, 200, 200, 100}, {tp});
  Add({205, 205, 305, 305, 100}, {tt});
  Add({305, 305, 310, 305, 300}, {tl});
  Add({310, 305, 400, 395, 100}, {tm});
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Boxes(), (std::vector<Box>{{100, 100, 400, 395, 551}}));
  EXPECT_EQ(Chain(p), (std::vector<const Tuple *>{tp, tt, tl, tm}));
  EXPECT_EQ(Links(), 3);
}

// The run's first MA L (subject length 0) absorbs T, then a later MA Q that
// ends where L starts becomes the merged L's best producer and absorbs it:
// the list's first MA goes, and first_MA must follow. L -> T: 192, Q -> T
// 182; L + T: l = 5, c = 18, h = 100, score 182; Q -> L: 100 + 182 - 8 =
// 274; Q + L: l = 5, c = 18, h = 182, score 100 + 164 = 264.
TEST_F(Sweep, FirstMAOfTheListAbsorbedByALaterOne) {
  Tuple *tl = NewTuple(290, 0, -5), *tq = NewTuple(250, 0, 0), *tt = NewTuple(340, 0, -5);
  Add({300, 300, 305, 300, 100}, {tl});
  MA *q = Add({200, 200, 300, 300, 100}, {tq});
  Add({305, 300, 400, 395, 100}, {tt});
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(job->first_MA, q);
  EXPECT_EQ(Boxes(), (std::vector<Box>{{200, 200, 400, 395, 264}}));
  EXPECT_EQ(Chain(q), (std::vector<const Tuple *>{tq, tl, tt}));
  EXPECT_EQ(Links(), 2);
}

// The tuples of L that reach T's first tuple (subject start s1 = 205) are
// cut back one position at a time; later ones are dropped from the chain.
TEST_F(Sweep, TupleChainJoinCutsOverlap) {
  // L's only tuple covers subjects 180..211 (end 212): cut 7 times.
  Tuple *la = NewTuple(200, 20, 0), *t1 = NewTuple(215, 10, 0);
  MA *l = Add({100, 100, 200, 200, 100}, {la});
  Add({205, 205, 305, 305, 100}, {t1});
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Chain(l), (std::vector<const Tuple *>{la, t1}));
  EXPECT_EQ(la->occurrence, 193);
  EXPECT_EQ(la->size, 13);

  // Two tuples, the second reaching past s1: it leaves the chain.
  TearDown();
  SetUp();
  Tuple *a = NewTuple(110, 10, 0), *b = NewTuple(196, 4, 0), *c = NewTuple(215, 10, 0);
  l = Add({100, 100, 200, 200, 100}, {a, b});
  Add({205, 205, 305, 305, 100}, {c});
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Chain(l), (std::vector<const Tuple *>{a, c}));
  EXPECT_EQ(a->occurrence, 110);
}

// Without a gap extension cost every diagonal is searched (no division).
// B starts 1000 diagonals away: s = 200 - 10 - 999 * 0 - 5 = 185; merge:
// c = 10, h = 95, score 185.
TEST_F(Sweep, ZeroGapExtensionSearchesEveryDiagonal) {
  gp_cost_gap_continued = 0;
  Add({100, 100, 200, 200, 100});
  Add({1205, 205, 1305, 305, 100});
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Boxes(), (std::vector<Box>{{100, 100, 1305, 305, 185}}));

  // With extension cost 2 the same pair is out of the searched band.
  TearDown();
  SetUp();
  Add({100, 100, 200, 200, 100});
  Add({1205, 205, 1305, 305, 100});
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(Links(), 0);
}

// Many MAs along one diagonal chain into one; the run must not depend on
// the list being short (and exercises the tree with many diagonals).
TEST_F(Sweep, LongChainCollapses) {
  const int n = 300;
  int expected = 100;
  for (int i = 0; i < n; i++) {
    const int start = 10 + i * 105;
    Add({start, start, start + 100, start + 100, 100});
    // Each merge adds h - c = (100 - 5) - 8 = 87.
    if (i > 0) expected += 87;
  }
  EXPECT_EQ(Run(), "");
  std::vector<Box> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], (Box{10, 10, 10 + (n - 1) * 105 + 100, 10 + (n - 1) * 105 + 100, expected}));
}

// Window entry as a pass does it, for hand-linked fixtures: the diagonal
// element with its two tables.
list_MA *Enter(sweep *sw, MA *m) {
  list_MA *w = queue_push_and_sort_MA(sw->window_queue, m, nullptr);
  const int key = m->query_end - m->subject_end;
  avl_data *near = avl_find(sw->tree, key);
  avl_data *payload = avl_insert(sw->tree, key);
  if (!payload->queue) return new_data(payload, near, w);
  list_MA *d = queue_push_and_sort_MA(payload->queue, m, w);
  d->customer = NewTableMA("customer", "test");
  d->producer = NewTableMA("producer", "test");
  return d;
}

bool Names(const table_MA *t, const list_MA *x) {
  for (int i = 0; i < t->nb_entries; i++)
    if (t->entry[i] == x) return true;
  return false;
}

// A merged element that is searched again can hold a producer twice. When
// L absorbs T, every other producer of T must lose T, wherever the second
// copy of L ranks in T's producer table: here T's producers rank L (50),
// A (45), L (40), and A must not keep naming T's released element.
TEST_F(Sweep, MergeUnlinksEveryOtherProducerDespiteDuplicateLinks) {
  MA *l = Add({100, 100, 200, 200, 100});
  MA *t = Add({205, 205, 305, 305, 100});
  MA *a = Add({120, 121, 203, 204, 100});
  sweep sw = {};
  sw.window = 16;
  sw.tree = static_cast<avl_tree *>(calloc(1, sizeof(avl_tree)));
  sw.window_queue = static_cast<queue *>(calloc(1, sizeof(queue)));
  list_MA *el = Enter(&sw, l), *et = Enter(&sw, t), *ea = Enter(&sw, a);
  for (auto link : {std::make_pair(el, 50), std::make_pair(el, 40), std::make_pair(ea, 45)}) {
    ASSERT_EQ(table_MA_insert(link.first->customer, et, link.second, link.first), 1);
    ASSERT_EQ(table_MA_insert(et->producer, link.first, link.second, et), 1);
  }
  ASSERT_EQ(et->producer->entry[1], ea);
  testing::internal::CaptureStderr();
  window_deleter(201, job, &sw);  // L leaves and absorbs T; A stays
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Links(), 1);
  EXPECT_EQ(t->tuples, nullptr);
  EXPECT_FALSE(Names(ea->customer, et));
  EXPECT_EQ(ea->customer->nb_entries, 0);
  clear_tree(&sw);
}

// The diagonal search checks that the pass has a tree; the condition is
// reported as written in the source.
TEST(SweepDeathTest, MissingTreeReportsTheCondition) {
  MA m = {};
  m.subject_end = 5;
  queue window = {};
  queue_push_and_sort_MA(&window, &m, nullptr);
  sweep sw = {};
  sw.window_queue = &window;
  FeatureAssemble job = {};
  EXPECT_DEATH(window_deleter(10, &job, &sw),
               "^regroup.cpp:[0-9]+: failed assertion `tree != NULL && ma != NULL'\n$");
  free(queue_pop_MA(&window));
}

}  // namespace
