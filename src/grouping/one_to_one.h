// One-to-one selection of a query record's alignments: best score first,
// each base of the query record and of every subject record lies in at most
// one kept alignment. An alignment that meets a kept one is cut into the
// stretches of its column path that meet none: each starts and ends with a
// letter pair, keeps the parts of the anchoring tuples inside it, is
// re-scored from its own path and goes back into the order with that score,
// or is dropped below the run's minimal score. Both strands compete for the
// same query bases. In a self comparison the query record and its subject
// record are one sequence: a kept alignment uses the bases of both of its
// sides, so the mirror copy of a kept alignment finds them used and goes,
// while an alignment never blocks itself; a forward alignment of the record
// with itself that crosses the main diagonal (the whole record against
// itself, in a file of several records) sets a base against itself and is
// left out.
#ifndef QARN_GROUPING_ONE_TO_ONE_H
#define QARN_GROUPING_ONE_TO_ONE_H

struct MA;

// The sequences the alignments of one query record lie on.
struct OneToOneSides {
  const char *query;       // forward query record
  const char *query_rc;    // its reverse complement; null when no MA is on it
  int query_size;          // letters of the query record
  const char *text;        // the subject set
  const int *chunkstart;   // first letter of each subject record in text
  int nb_chunks;           // subject records
  int self_record;         // self comparison: the query record's subject record; -1 otherwise
  int minscore;            // a cut piece scoring below it is dropped
};

// Replaces the list first .. last with the one-to-one set, by decreasing
// score (stable). With keep_secondary every other alignment of the list,
// as it was found, follows the set, marked secondary, by decreasing score;
// otherwise those are released.
void SelectOneToOne(MA **first, MA **last, const OneToOneSides &sides, bool keep_secondary);

#endif
