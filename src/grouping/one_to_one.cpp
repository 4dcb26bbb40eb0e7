#include "grouping/one_to_one.h"

#include <algorithm>
#include <map>
#include <queue>
#include <vector>

#include "assembly/tuple.h"
#include "driver/global_var.h"
#include "dynprog/path.h"
#include "dynprog/prdyn.h"
#include "stats/util.h"

namespace {

// A stretch alignment of more cells than this is not made for a piece
// left without an anchoring tuple; such a piece is dropped.
constexpr long long kMaxBareCells = 1 << 20;

// Bases in use on one sequence: disjoint half-open intervals, start -> end.
class Coverage {
 public:
  bool Covered(int x) const {
    auto it = used_.upper_bound(x);
    return it != used_.begin() && (--it)->second > x;
  }
  bool Meets(int a, int b) const {
    auto it = used_.lower_bound(b);  // first interval starting at b or later
    return it != used_.begin() && (--it)->second > a;
  }
  // Whether [a, b) is used from end to end.
  bool Holds(int a, int b) const {
    auto it = used_.upper_bound(a);
    return it != used_.begin() && (--it)->second >= b;
  }
  void Add(int a, int b) {
    auto it = used_.upper_bound(a);
    if (it != used_.begin() && std::prev(it)->second >= a) {
      --it;
      a = it->first;
    }
    while (it != used_.end() && it->first <= b) {
      if (it->second > b) b = it->second;
      it = used_.erase(it);
    }
    used_[a] = b;
  }

 private:
  std::map<int, int> used_;
};

struct Candidate {
  MA *ma;
  bool original;  // an alignment of the list as found (not a cut piece)
  long order;     // ties by score go by this, lowest first
};

struct LowerPriority {
  bool operator()(const Candidate &a, const Candidate &b) const {
    if (a.ma->blastscore != b.ma->blastscore) return a.ma->blastscore < b.ma->blastscore;
    return a.order > b.order;
  }
};

struct Selection {
  const OneToOneSides &sides;
  Coverage query;                 // the query record's bases, forward positions
  std::vector<Coverage> subject;  // each subject record's bases
  Coverage &QueryAxis() { return sides.self_record >= 0 ? subject[sides.self_record] : query; }
  const char *QueryStrand(const MA *m) const { return m->strand == 1 ? sides.query_rc : sides.query; }
  const char *SubjectRecord(const MA *m) const { return sides.text + sides.chunkstart[m->chunk]; }
  // Forward position of a query position of m's strand.
  int Forward(const MA *m, int q) const { return m->strand == 1 ? sides.query_size - 1 - q : q; }
};

// In a self comparison, an alignment of the query record with itself on
// the forward strand that crosses the main diagonal: some base stands
// against itself.
bool AgainstItself(const Selection &sel, const MA *m) {
  if (sel.sides.self_record < 0 || m->strand != 0 || m->chunk != sel.sides.self_record) return false;
  const long long start = (long long)m->query_start - m->subject_start;
  const long long end = (long long)m->query_end - m->subject_end;
  return (start <= 0 && end >= 0) || (start >= 0 && end <= 0);
}

// The forward query interval of m.
void QueryInterval(const Selection &sel, const MA *m, int *a, int *b) {
  if (m->strand == 1) {
    *a = sel.sides.query_size - m->query_end;
    *b = sel.sides.query_size - m->query_start;
  } else {
    *a = m->query_start;
    *b = m->query_end;
  }
}

void Use(Selection &sel, const MA *m) {
  int a, b;
  QueryInterval(sel, m, &a, &b);
  sel.QueryAxis().Add(a, b);
  sel.subject[m->chunk].Add(m->subject_start, m->subject_end);
}

bool MeetsUsed(Selection &sel, const MA *m) {
  int a, b;
  QueryInterval(sel, m, &a, &b);
  return sel.QueryAxis().Meets(a, b) || sel.subject[m->chunk].Meets(m->subject_start, m->subject_end);
}

bool WhollyUsed(Selection &sel, const MA *m) {
  int a, b;
  QueryInterval(sel, m, &a, &b);
  return sel.QueryAxis().Holds(a, b) || sel.subject[m->chunk].Holds(m->subject_start, m->subject_end);
}

// A copy of t's letters inside [q0, q1) x [s0, s1), or null when fewer
// than its pattern's span remain.
Tuple *ClipTuple(const Tuple *t, int q0, int s0, int q1, int s1) {
  const int tq = TupleQueryStart(t), ts = TupleSubjectStart(t), len = TupleLength(t);
  const int from = std::max({0, q0 - tq, s0 - ts});
  const int to = std::min({len, q1 - tq, s1 - ts});
  const int span = gp_seeds_span[t->seed];
  if (to - from < span) return nullptr;
  Tuple *c = CreateTuple(ts + to - span, t->distance, t->seed);
  c->size = to - from - span;
  c->bitweight = t->bitweight;
  c->overlap_mask = t->overlap_mask;
  return c;
}

// The piece of m from (q0, s0) to (q1, s1), re-scored; null when it keeps
// no tuple and is too large to align as one stretch.
MA *CutPiece(const Selection &sel, const MA *m, int q0, int s0, int q1, int s1) {
  Tuple *head = nullptr, **link = &head;
  for (const Tuple *t = m->tuples; t; t = t->next)
    if (Tuple *c = ClipTuple(t, q0, s0, q1, s1)) {
      *link = c;
      link = &c->next;
    }
  if (!head && (long long)(q1 - q0) * (s1 - s0) > kMaxBareCells) return nullptr;
  MA *p = static_cast<MA *>(AllocOrDie(sizeof(MA), "ma", "SelectOneToOne"));
  *p = MA{};
  p->tuples = head;
  p->strand = m->strand;
  p->chunk = m->chunk;
  p->query_start = q0;
  p->subject_start = s0;
  p->query_end = q1;
  p->subject_end = s1;
  alignment_SG_score_on_MA(sel.QueryStrand(m), sel.SubjectRecord(m), p, 0);
  return p;
}

// The pieces of m whose columns use no used base: each from its first to
// its last letter pair. None when m's path does not span m (it is then
// kept or dropped whole).
std::vector<MA *> FreePieces(Selection &sel, const MA *m) {
  std::vector<MA *> pieces;
  AlignmentPath path;
  TraceAlignmentPath(sel.QueryStrand(m), sel.SubjectRecord(m), m, &path);
  if (path.query_letters != m->query_end - m->query_start ||
      path.subject_letters != m->subject_end - m->subject_start)
    return pieces;
  const Coverage &qcov = sel.QueryAxis(), &scov = sel.subject[m->chunk];
  int q = m->query_start, s = m->subject_start;
  bool open = false;
  int q0 = 0, s0 = 0, q1 = 0, s1 = 0;  // the open piece: first pair, end of the last pair
  auto close = [&]() {
    if (open)
      if (MA *p = CutPiece(sel, m, q0, s0, q1, s1)) pieces.push_back(p);
    open = false;
  };
  for (const PathRun &run : path.runs)
    for (int k = 0; k < run.length; k++) {
      const bool has_q = run.op != kPathDeletion, has_s = run.op != kPathInsertion;
      const bool blocked = (has_q && qcov.Covered(sel.Forward(m, q))) || (has_s && scov.Covered(s));
      if (blocked) {
        close();
      } else if (has_q && has_s) {
        if (!open) open = true, q0 = q, s0 = s;
        q1 = q + 1, s1 = s + 1;
      }
      q += has_q;
      s += has_s;
    }
  close();
  return pieces;
}

// Stable sort by decreasing score of the list first .. last.
void SortByScore(MA **first, MA **last) {
  if (*first) ListSort_MAList(first, last, 0x40000000);
}

}  // namespace

void SelectOneToOne(MA **first, MA **last, const OneToOneSides &sides, bool keep_secondary) {
  Selection sel{sides, {}, std::vector<Coverage>(size_t(sides.nb_chunks))};
  std::priority_queue<Candidate, std::vector<Candidate>, LowerPriority> order;
  long next_order = 0;
  for (MA *m = *first; m;) {
    MA *following = m->next;
    order.push({m, true, next_order++});
    m = following;
  }
  MA *kept_first = nullptr, *kept_last = nullptr, *rest_first = nullptr, *rest_last = nullptr;
  MAList kept{kept_first, kept_last}, rest{rest_first, rest_last};
  while (!order.empty()) {
    const Candidate c = order.top();
    order.pop();
    if (!AgainstItself(sel, c.ma) && !MeetsUsed(sel, c.ma)) {
      Use(sel, c.ma);
      kept.Append(c.ma, c.ma);
      continue;
    }
    if (!AgainstItself(sel, c.ma) && !WhollyUsed(sel, c.ma))
      for (MA *piece : FreePieces(sel, c.ma)) {
        if (piece->blastscore >= sides.minscore)
          order.push({piece, false, next_order++});
        else
          FreeMA(piece);
      }
    if (c.original && keep_secondary) {
      c.ma->secondary = 1;
      rest.Append(c.ma, c.ma);
    } else {
      FreeMA(c.ma);
    }
  }
  SortByScore(&kept_first, &kept_last);
  SortByScore(&rest_first, &rest_last);
  kept.Splice(rest);
  *first = kept_first;
  *last = kept_last;
}
