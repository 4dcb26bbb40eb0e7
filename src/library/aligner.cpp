/*
 * Runs one library search by putting options into command-line words and handing the engine a set
 * of callbacks. The engine works on process-wide gp_ and gv_ variables, so LoadSets points these
 * at the caller's sets, TakeRecord copies the results out of them for a record, and LentSets
 * clears the borrowed pointers when the run ends. A SearchContext on the stack of Search carries
 * the sets, the growing result and the progress state between these callbacks. Search then
 * rethrows a stored progress exception or returns the result with the warnings.
 */
#include "library/aligner.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "assembly/tuple.h"
#include "driver/cmdline.h"
#include "driver/global_var.h"
#include "driver/job.h"
#include "driver/main.h"
#include "dynprog/path.h"
#include "library/session.h"
#include "output/display.h"
#include "output/formats.h"
#include "stats/proba.h"

using qarn::SequenceSet;

namespace {

// What a search shares with the engine's callbacks.
struct SearchContext {
  const SequenceSet::Data *query;
  const SequenceSet::Data *subject;  // null: self comparison
  qarn::Result result;
  // Null when the options hold no progress function; ReportProgress is then not registered, so it
  // may dereference this unchecked.
  const std::function<void(int, double)> *progress;
  // Guards progress_failure and lets calls from different threads reach the user's function one at
  // a time.
  std::mutex progress_mutex;
  std::exception_ptr progress_failure;  // the first exception of the progress callback
};

// Copies pointers, not contents: the arrays still belong to the set, which must outlive the run.
void Lend(const SequenceSet::Data &set, char **codes, int *length, int *nb, char ***names, int **sizes,
          int **starts) {
  *codes = set.codes;
  *length = set.length;
  *nb = set.nb_records;
  *names = set.names;
  *sizes = set.sizes;
  *starts = set.starts;
}

void NameInput(int k, const SequenceSet::Data &set) {
  // A name longer than the gp_files entry is cut to fit, terminator included.
  snprintf(gp_files[k], sizeof gp_files[k], "%s", set.source.empty() ? "sequence set" : set.source.c_str());
}

void LoadSets(void *context) {
  const SearchContext &c = *static_cast<SearchContext *>(context);
  // In a self comparison both sides share the query's arrays, while gp_nbfiles is 1 and only the
  // first name is set.
  const SequenceSet::Data &subject = c.subject ? *c.subject : *c.query;
  gp_nbfiles = c.subject ? 2 : 1;
  NameInput(0, *c.query);
  if (c.subject) NameInput(1, subject);
  Lend(*c.query, &gp_query, &gp_querysize, &gp_nb_query_chunks, &gp_query_chunkname, &gp_query_chunksize,
       &gp_query_chunkstart);
  Lend(subject, &gp_text, &gp_textsize, &gp_nb_text_chunks, &gp_text_chunkname, &gp_text_chunksize,
       &gp_text_chunkstart);
}

// The parameter set gives the sets back before the process state is reset.
void ReturnSets() {
  // Pointers are dropped without being freed, since the sets own the arrays and a self comparison
  // holds each one twice.
  gp_query = gp_text = nullptr;
  gp_query_chunkname = gp_text_chunkname = nullptr;
  gp_query_chunksize = gp_text_chunksize = nullptr;
  gp_query_chunkstart = gp_text_chunkstart = nullptr;
  gp_nb_query_chunks = gp_nb_text_chunks = 0;
}

// The PAF line of ma alone, as the report writes it.
std::string PafLine(const SearchedRecord &searched, const MA *ma) {
  const ReportSides sides = {gp_query_chunkname[searched.record], searched.size, searched.query,
                             searched.reverse, gp_text, gp_text_chunkname, gp_text_chunksize,
                             gp_text_chunkstart};
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  if (!out) throw std::bad_alloc();
  WriteInterchangeReport(out, kFormatPaf, sides, ma, 1);
  // The stream must be closed before text and size are read: open_memstream brings them up to date
  // only on a flush or close. The buffer is then ours to free.
  fclose(out);
  std::string line(text, size);
  free(text);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

qarn::Alignment AlignmentOf(const SearchedRecord &searched, const MA *ma) {
  qarn::Alignment a;
  a.paf = PafLine(searched, ma);
  // PafLine has to run first, as this path is the one left behind by writing that line; the CIGAR
  // and the counts below therefore agree with it.
  const AlignmentPath &path = LastWrittenPath();  // traced for the line
  a.query_record = searched.record;
  a.query_name = gp_query_chunkname[searched.record];
  a.query_length = searched.size;
  // Strand 1 coordinates count from the other end of the record, so they are mirrored and swapped
  // to keep start below end. With size 100, a stretch 10 to 30 becomes 70 to 90.
  a.query_start = ma->strand == 1 ? searched.size - ma->query_end : ma->query_start;
  a.query_end = ma->strand == 1 ? searched.size - ma->query_start : ma->query_end;
  a.strand = ma->strand == 1 ? '-' : '+';
  a.subject_record = ma->chunk;
  a.subject_name = gp_text_chunkname[ma->chunk];
  a.subject_length = gp_text_chunksize[ma->chunk];
  a.subject_start = ma->subject_start;
  a.subject_end = ma->subject_end;
  a.score = ma->blastscore;
  // The E-value is computed from gp_querysize and gp_textsize, not from the lengths of the two
  // records aligned.
  a.evalue = Evalue(gp_k_blast, gp_lambda_blast, gp_querysize, gp_textsize, ma->blastscore);
  a.bit_score = BitScore(gp_k_blast, gp_lambda_blast, ma->blastscore);
  a.cigar.reserve(path.runs.size() * 3);
  for (const PathRun &run : path.runs) {
    char digits[16];
    // to_chars writes no terminator, so the digits are appended by count: a run of length 12 with
    // op M adds "12M".
    const char *end = std::to_chars(digits, digits + sizeof digits, run.length).ptr;
    a.cigar.append(digits, size_t(end - digits));
    a.cigar += run.op;
  }
  a.matches = path.matches;
  a.columns = path.columns;
  a.mismatches = path.mismatches;
  a.gap_openings = path.gap_openings;
  a.gap_letters = path.gap_letters;
  a.secondary = ma->secondary != 0;
  return a;
}

qarn::Statistics StatisticsOf(const SearchedRecord &searched) {
  qarn::Statistics s;
  s.query_record = searched.record;
  s.lambda = gp_lambda_blast;
  s.K = gp_k_blast;
  s.rho = gp_rho_stat;
  s.delta = gp_delta_stat;
  s.minimal_score = gp_minscore;
  s.seeds = gv_counters.nb_seeds;
  s.chains_built = gv_counters.nb_chains_built;
  s.alignments_tested = gv_counters.nb_chains_tested;
  s.alignments_detected = nb_ma.load();
  s.grouping_tests = gv_counters.nb_postprocessed_grouping_tests;
  s.alignments_grouped = gv_counters.nb_postprocessed_grouping_links;
  s.alignments_found = gv_counters.nb_postprocessed_ma;
  for (int k = 0; k < 2; k++) {
    s.chaining_time[k] = searched.jobs[k].clock_chain;
    s.alignment_time[k] = searched.jobs[k].clock_align;
    s.postprocessing_time[k] = searched.jobs[k].clock_post;
  }
  s.time_spent = time_spent;
  return s;
}

// The alignments the program would report for the record: the first -O of
// the sorted list (all of them with -O 0).
void TakeRecord(void *context, const SearchedRecord &searched) {
  SearchContext &c = *static_cast<SearchContext *>(context);
  int taken = 0;
  // With a limit of 2 and five alignments listed, the first two are taken; a limit of 0 takes all
  // five.
  for (const MA *ma = gv_first_MA; ma && (gp_nbmaxlines == 0 || taken < gp_nbmaxlines); ma = ma->next, taken++)
    c.result.alignments.push_back(AlignmentOf(searched, ma));
  // Pushed even when the record has no alignments, so statistics has one entry per record
  // delivered here.
  c.result.statistics.push_back(StatisticsOf(searched));
}

void ReportProgress(void *context, int strand, double fraction) {
  SearchContext &c = *static_cast<SearchContext *>(context);
  std::lock_guard<std::mutex> lock(c.progress_mutex);
  // After a first failure the user's function is not called again, though the engine's run goes
  // on.
  if (c.progress_failure) return;
  try {
    CallbackScope scope;
    (*c.progress)(strand, fraction);
  } catch (...) {
    // The exception is kept here rather than thrown through the engine's code; Search rethrows it
    // after the run.
    c.progress_failure = std::current_exception();
  }
}

// The sets are given back however the run ends.
struct LentSets {
  ~LentSets() {
    ReturnSets();
    // The listener holds the address of the context in Search, so it must not stay registered once
    // that function is left.
    SetProgressListener(nullptr, nullptr);
  }
};

}  // namespace

qarn::Result Search(const qarn::Options &options, const SequenceSet::Data &query, int record,
                    const SequenceSet::Data *subject) {
  // Both bounds are checked before any process state is touched: in a set of 5 records, 4 is the
  // last accepted.
  if (record < qarn::kEveryRecord)
    throw qarn::Error("record " + std::to_string(record) + " is not a query record", 255);
  // Named as the set counts its records, not by the command line's -S.
  if (record >= query.nb_records)
    throw qarn::Error("record " + std::to_string(record) + " is not in the set of " +
                          std::to_string(query.nb_records) + " records",
                      255);
  std::vector<std::string> words = OptionArguments(options);
  words.insert(words.begin(), "qarn");
  words.push_back("-S");
  // The -S word counts from 1, so record 0 is passed as "-S 1".
  words.push_back(std::to_string(record + 1));
  std::vector<char *> argv;
  // argv points into the strings, so words must not grow or change from here until the run is
  // over.
  for (std::string &w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);

  SearchContext context;
  context.query = &query;
  context.subject = subject;
  context.progress = options.progress ? &options.progress : nullptr;
  std::vector<std::string> warnings;
  RunInSession(
      [&] {
        // Declared first so that it is destroyed last, on a normal return and on an exception
        // alike.
        LentSets lent;
        if (context.progress) SetProgressListener(ReportProgress, &context);
        return RunSearchFor(int(argv.size()) - 1, argv.data(), SearchClient{&context, LoadSets, TakeRecord});
      },
      &warnings);
  if (context.progress_failure) std::rethrow_exception(context.progress_failure);
  context.result.warnings = std::move(warnings);
  // The move is spelled out because a member of a local variable is not moved implicitly on
  // return.
  return std::move(context.result);
}

namespace qarn {

Result Aligner::align(const SequenceSet &query, int record, const SequenceSet &subject) const {
  return Search(options_, *query.data_, record, subject.data_.get());
}

Result Aligner::align_self(const SequenceSet &set, int record) const {
  return Search(options_, *set.data_, record, nullptr);
}

Result Aligner::align(const std::string &query, const std::string &subject) const {
  // The two temporary sets live until the full expression ends, so the pointers lent to the engine
  // stay valid throughout the search.
  return align(SequenceSet::from_string(query, "query"), 0, SequenceSet::from_string(subject, "subject"));
}

std::string version() { return ProgramVersion(); }

}  // namespace qarn
