// Aligns the first record of a query file with every record of a subject
// file through the qarn library and writes the PAF lines `qarn -d paf`
// writes, then the run report's counts on standard error.
// Usage: align_pair query.fa subject.fa [xdrop]
#include <qarn/qarn.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s query.fa subject.fa [xdrop]\n", argv[0]);
    return 2;
  }
  qarn::Options options;
  if (argc > 3) options.xdrop = atoi(argv[3]);
  try {
    const qarn::SequenceSet query = qarn::SequenceSet::read(argv[1]);
    const qarn::SequenceSet subject = qarn::SequenceSet::read(argv[2]);
    const qarn::Result result = qarn::Aligner(options).align(query, 0, subject);
    for (const qarn::Alignment &a : result.alignments) printf("%s\n", a.paf.c_str());
    const qarn::Statistics &s = result.statistics[0];
    fprintf(stderr, "lambda %g, K %g, %lld seeds, %lld alignments found\n", s.lambda, s.K, s.seeds,
            s.alignments_found);
  } catch (const qarn::Error &e) {
    fprintf(stderr, "%s\n", e.what());
    return e.status();
  }
  return 0;
}
