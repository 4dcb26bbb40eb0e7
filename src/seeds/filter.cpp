#include "seeds/filter.h"

#include "assembly/tuple.h"
#include "driver/global_var.h"
#include "seeds/kword.h"

// Trinucleotides: the word length of the filter.
static const int kFilterWordLength = 3;

// True when the query side (on the strand of the MA) or the subject side
// (at its chunk's offset in the subject text) is below gp_entropy_min. The
// subject side is not measured once the query side has failed.
static bool LowComplexity(const MA *m, const char *query, const char *query_rc, const char *text,
                          const int *chunkstart) {
  const char *query_side = m->strand == 1 ? query_rc : query;
  if (Entropy(query_side, m->query_start, m->query_end - m->query_start, kFilterWordLength) < gp_entropy_min)
    return true;
  const char *chunk = text + (chunkstart ? chunkstart[m->chunk] : 0);
  return Entropy(chunk, m->subject_start, m->subject_end - m->subject_start, kFilterWordLength) <
         gp_entropy_min;
}

int EntropyFilter_MAList(MA **first, MA **last, const char *query, const char *query_rc, const char *text,
                         const int *chunkstart) {
  MA *kept = nullptr;  // last MA kept so far
  MA *m = *first;
  while (m) {
    MA *next = m->next;
    if (LowComplexity(m, query, query_rc, text, chunkstart)) {
      if (kept)
        kept->next = next;
      else
        *first = next;
      FreeMA(m);
    } else {
      m->prev = kept;  // keeps prev naming a live MA
      kept = m;
    }
    m = next;
  }
  if (!kept) *first = nullptr;
  *last = kept;
  return 0;
}
