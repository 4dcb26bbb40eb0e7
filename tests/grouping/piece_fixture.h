// Shared fixture of the joining and one-to-one tests: default scores, a
// random query record, its reverse complement, a subject set of records
// built from them, and alignments made as the search makes them (tuples of
// 20 letters every 50 along the alignment's diagonal, exact scores).
#ifndef QARN_TESTS_GROUPING_PIECE_FIXTURE_H
#define QARN_TESTS_GROUPING_PIECE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "assembly/tuple.h"
#include "driver/global_var.h"
#include "dynprog/prdyn.h"
#include "test_support.h"

class PieceTest : public ::testing::Test {
 protected:
  static std::string ReverseComplement(const std::string &s) {
    std::string r(s.rbegin(), s.rend());
    for (char &c : r) c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'C' ? 'G' : 'C';
    return r;
  }
  void SetUp() override {
    ResetForTest();
    query_letters = RandomBases(19u, 600);
    SetSubject({query_letters, query_letters});
  }
  void TearDown() override {
    FreeMAList(first);
    first = last = nullptr;
    ResetForTest();
  }
  // The subject set: the records one after the other.
  void SetSubject(const std::vector<std::string> &records) {
    std::string all;
    starts.clear();
    for (const std::string &r : records) starts.push_back(int(all.size())), all += r;
    text = Codes(all);
    query = Codes(query_letters);
    query_rc = Codes(ReverseComplement(query_letters));
  }
  const char *QueryStrand(int strand) const { return strand ? query_rc.data() : query.data(); }
  // Appends the alignment of query [qs, qe) (on its strand) with subject
  // record chunk [ss, se), tuples on its start diagonal, scored exactly.
  MA *Add(int qs, int ss, int qe, int se, int strand = 0, int chunk = 0) {
    MA *m = static_cast<MA *>(calloc(1, sizeof(MA)));
    m->strand = uint8_t(strand);
    m->chunk = chunk;
    m->query_start = qs, m->subject_start = ss, m->query_end = qe, m->subject_end = se;
    Tuple **link = &m->tuples;
    for (int s = ss + 5; s + 25 <= se && s - ss + qs + 25 <= qe; s += 50) {
      Tuple *t = CreateTuple(s + 20 - gp_seeds_span[0], ss - qs, 0);
      t->size = 20 - gp_seeds_span[0];
      *link = t;
      link = &t->next;
    }
    alignment_SG_score_on_MA(QueryStrand(strand), text.data() + starts[chunk], m, 0);
    m->prev = last;
    (last ? last->next : first) = m;
    last = m;
    return m;
  }
  // (query start, subject start, query end, subject end, score) of each MA.
  std::vector<std::vector<int>> Made() const {
    std::vector<std::vector<int>> boxes;
    for (const MA *m = first; m; m = m->next)
      boxes.push_back({m->query_start, m->subject_start, m->query_end, m->subject_end, m->blastscore});
    return boxes;
  }
  // The MA's score from its own path, as the rescoring finds it.
  int Rescored(const MA *m) const {
    MA copy = *m;
    alignment_SG_score_on_MA(QueryStrand(m->strand), text.data() + starts[m->chunk], &copy, 0);
    return copy.blastscore;
  }

  std::string query_letters;
  std::vector<char> query, query_rc, text;
  std::vector<int> starts;
  MA *first = nullptr, *last = nullptr;
};

#endif
