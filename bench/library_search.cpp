// The library's search against the program's: reads the two files once
// (timed apart), then runs the search of the first record of the query
// against the subject through qarn::Aligner and writes the PAF lines, as
// `qarn -q -d paf query subject` does. Prints the reading and the search
// wall seconds on standard error, so that a whole-process comparison with
// the program (farm-bench --vs) can be read with and without the reading.
// Usage: bench_library_search query subject [threads]
#include <qarn/qarn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s query subject [threads]\n", argv[0]);
    return 2;
  }
  qarn::Options options;
  if (argc > 3) options.threads = atoi(argv[3]);
  using Clock = std::chrono::steady_clock;
  try {
    const Clock::time_point start = Clock::now();
    const qarn::SequenceSet query = qarn::SequenceSet::read(argv[1]);
    const qarn::SequenceSet subject = qarn::SequenceSet::read(argv[2]);
    const Clock::time_point read = Clock::now();
    const qarn::Result result = qarn::Aligner(options).align(query, 0, subject);
    for (const qarn::Alignment &a : result.alignments) printf("%s\n", a.paf.c_str());
    const Clock::time_point end = Clock::now();
    fprintf(stderr, "read %.3f s, search %.3f s\n", std::chrono::duration<double>(read - start).count(),
            std::chrono::duration<double>(end - read).count());
  } catch (const qarn::Error &e) {
    fprintf(stderr, "%s\n", e.what());
    return e.status();
  }
  return 0;
}
