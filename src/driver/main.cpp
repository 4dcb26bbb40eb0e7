#include "driver/main.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <mutex>

#include "assembly/assemble.h"
#include "assembly/tuple.h"
#include "driver/align_worker.h"
#include "driver/cmdline.h"
#include "driver/fatal.h"
#include "driver/global_var.h"
#include "driver/job.h"
#include "driver/record_pool.h"
#include "driver/scan_crew.h"
#include "dynprog/prdyn.h"
#include "grouping/join.h"
#include "grouping/one_to_one.h"
#include "grouping/regroup.h"
#include "input/fasta.h"
#include "output/display.h"
#include "output/formats.h"
#include "seeds/filter.h"
#include "seeds/kword.h"
#include "stats/proba.h"

namespace {

// Post-processing stage announcements shared by the two jobs: each message
// is written once, by the last job to reach the stage. The counters start
// from 0 in every search.
struct Stage {
  int counter;
  std::mutex mutex;
  const char *message;
};
Stage filtering_begin{0, {}, "\n\n filtering   ...  "};
Stage filtering_end{0, {}, "finished\n"};
Stage regroup_begin{0, {}, " grouping   ....  "};
Stage regroup_end{0, {}, "finished\n"};

void ResetStages() {
  for (Stage *stage : {&filtering_begin, &filtering_end, &regroup_begin, &regroup_end}) stage->counter = 0;
}

void Announce(Stage &stage) {
  std::lock_guard<std::mutex> lock(stage.mutex);
  stage.counter++;
  if (stage.counter >= gp_reverse && !gp_quiet) fprintf(stderr, "%s", stage.message);
}

// The selected query record and its reverse complement.
struct QuerySelection {
  char *query;
  int size;
  char *reverse;
  const char *name;
  int record;  // 0-based query record number
};

// Everything one run owns besides the process-wide parameter set.
struct SearchRun {
  FeatureAssemble jobs[2];      // [0] forward, [1] reverse complement; workspaces kept between records
  WorkerThread worker;          // runs the forward job when both strands are searched
  bool worker_running = false;  // started and not yet joined
  AlignWorker aligners[2];      // with threads to spare: each job's alignment worker
  ScanCrew crews[2];            // with more to spare: each job's partner-search crew
  QuerySelection selection = {};
  bool composition_undefined = false;
  const SearchClient *client = nullptr;  // a library's run; null: the program's
};

bool UsesTwoSequenceAssembly() { return gp_nbfiles == 2 || gp_nb_query_chunks > 1; }

void FillJobInputs(FeatureAssemble *job, const QuerySelection &selection, int strand) {
  job->query = selection.query;
  job->query_size = selection.size;
  job->text_chunkname = gp_text_chunkname;
  job->nb_text_chunks = gp_nb_text_chunks;
  job->text_chunksize = gp_text_chunksize;
  job->text_chunkstart = gp_text_chunkstart;
  job->strand = strand;
  job->on_progress = [](FeatureAssemble *j, int done, int total) { Display_Progress(done, total, j); };
}

// The announcements of the post-processing stages, for a job whose list
// was post-processed record by record.
void AnnouncePostProcessing() {
  for (Stage *stage : {&filtering_begin, &filtering_end, &regroup_begin, &regroup_end}) Announce(*stage);
}

// Filtering and grouping of one job's list, timed in clock_post.
void PostProcess(FeatureAssemble *job, const char *reverse) {
  StartStageClock(job);
  Announce(filtering_begin);
  if (job->first_MA)
    EntropyFilter_MAList(&job->first_MA, &job->last_MA, job->query, reverse, gp_text,
                         job->text_chunkstart);
  Announce(filtering_end);
  Announce(regroup_begin);
  if (job->first_MA) grouping::main_multi_regroup(job->first_MA, job);
  Announce(regroup_end);
  LapStageClock(job, &job->clock_post);
}

// Seed assembly and tuple-list alignment of one strand job over query_strand
// (the query record, or its reverse complement for the reverse job).
void AssembleStrand(FeatureAssemble *job, const char *query_strand) {
  if (UsesTwoSequenceAssembly())
    MultiAssemble_Double(query_strand, job->query_size, gp_text, gp_textsize, job->nb_text_chunks,
                         job->text_chunkname, job->text_chunksize, job->text_chunkstart, job);
  else if (job->strand == 0)
    Assemble_Single(job->query, job->query_size, job);
  else
    Assemble_SingleRev(query_strand, job->query, job->query_size, job);
  if (job->partner_feed) FinishScanCrew(static_cast<ScanCrew *>(job->partner_feed->context), job);
  if (job->hand_over) FinishAlignWorker(static_cast<AlignWorker *>(job->hand_over_context), job);
}

void FinishForward(FeatureAssemble *job) {
  PostProcess(job, nullptr);
  alignment_score(job->query, gp_text, job->text_chunkstart, job->first_MA, 0);
}

void forward(FeatureAssemble *job) {
  AssembleStrand(job, job->query);
  FinishForward(job);
}

// Scratch entries for a job. The extensions use four rows no longer than
// the letters left on either side, and the band four rows of 2 delta plus
// the difference of two gaps, so nothing needs more than four rows as long
// as the longer coded set plus both band halves: small inputs get a small
// table, with the same results, and large ones QARN_SCRATCH_SIZE.
int ScratchEntries() {
  const long long longest = std::max(gp_querysize, gp_textsize);
  const long long need = 4 * (longest + 2LL * std::max(gp_delta_stat, 0) + 2);
  return int(std::min<long long>(need, QARN_SCRATCH_SIZE));
}

void PrepareForwardJob(SearchRun &run) {
  FeatureAssemble *job = &run.jobs[0];
  FillJobInputs(job, run.selection, 0);
  if (!job->buffer01) initialise_alignment(ScratchEntries(), job);
}

void PrepareReverseJob(SearchRun &run) {
  FeatureAssemble *job = &run.jobs[1];
  QuerySelection &selection = run.selection;
  FillJobInputs(job, selection, 1);
  if (!job->buffer01) initialise_alignment(ScratchEntries(), job);
  CreateReverseComplement(selection.query, selection.size, &selection.reverse);
}

void RunReverseJob(SearchRun &run) {
  FeatureAssemble *job = &run.jobs[1];
  AssembleStrand(job, run.selection.reverse);
  PostProcess(job, run.selection.reverse);
  if (RescoresStrand(1)) alignment_score(run.selection.reverse, gp_text, job->text_chunkstart, job->first_MA, 0);
}

void reverse_job(SearchRun &run) {
  PrepareReverseJob(run);
  RunReverseJob(run);
}

void StartWorker(SearchRun &run, void (*routine)(FeatureAssemble *)) {
  if (StartWorkerThread(&run.worker, &run.jobs[0], routine) != 0)
    RefuseThread();
  run.worker_running = true;
}

void JoinWorker(SearchRun &run) {
  if (!run.worker_running) return;
  run.worker_running = false;
  JoinWorkerThread(&run.worker);
}

// The threads a job gets beside its own: the first aligns its lists, the
// others search the partners of its scan's hits.
void StartHelpers(SearchRun &run, int k, int threads) {
  if (threads >= 1) StartAlignWorker(&run.aligners[k], &run.jobs[k], ScratchEntries());
  if (threads >= 2) StartScanCrew(&run.crews[k], &run.jobs[k], threads - 1);
}

// The strand jobs side by side: the forward one in the worker thread.
// Threads beyond one per job are shared out to the jobs as helpers, the
// forward job's first.
void SearchStrandsSideBySide(SearchRun &run) {
  const int spare = gp_threads - (gp_reverse == 2 ? 2 : 1);
  const int forward_share = gp_reverse == 2 ? (spare + 1) / 2 : spare;
  if (gp_reverse != 1) {
    PrepareForwardJob(run);
    StartHelpers(run, 0, forward_share);
    StartWorker(run, forward);
  }
  if (gp_reverse != 0) {
    PrepareReverseJob(run);
    StartHelpers(run, 1, gp_reverse == 2 ? spare - forward_share : spare);
    RunReverseJob(run);
  }
  JoinWorker(run);
}

// One thread: the forward job, then the reverse one.
void SearchStrandsInTurn(SearchRun &run) {
  if (gp_reverse != 1) {
    PrepareForwardJob(run);
    forward(&run.jobs[0]);
  }
  if (gp_reverse != 0) reverse_job(run);
}

// The subject records shared out to gp_threads workers, which also
// post-process each record's alignments; the stage announcements follow.
void SearchStrandsInPool(SearchRun &run) {
  FeatureAssemble *jobs[2];
  const char *indexed[2];
  int nb_jobs = 0;
  if (gp_reverse != 1) {
    PrepareForwardJob(run);
    jobs[nb_jobs] = &run.jobs[0];
    indexed[nb_jobs++] = run.selection.query;
  }
  if (gp_reverse != 0) {
    PrepareReverseJob(run);
    jobs[nb_jobs] = &run.jobs[1];
    indexed[nb_jobs++] = run.selection.reverse;
  }
  SearchRecordsInPool(jobs, indexed, nb_jobs, gp_threads, ScratchEntries(), gp_text, gp_textsize);
  for (int k = 0; k < nb_jobs; k++) AnnouncePostProcessing();
}

// More threads than strand jobs serve a subject of several records.
bool UsesRecordPool() { return gp_threads > 2 && UsesTwoSequenceAssembly() && gp_nb_text_chunks > 1; }

// File k's descriptor, handed to the reader, which closes it: the
// parameter set no longer holds it.
int TakeFileDescriptor(int k) {
  const int fd = gp_file_fds[k];
  gp_file_fds[k] = -1;
  return fd;
}

void LoadSequences() {
  if (gp_nbfiles == 2) {
    CreateDataFromInput(TakeFileDescriptor(0), gp_files[0], &gp_query, &gp_querysize, &gp_nb_query_chunks,
                        &gp_query_chunkname, &gp_query_chunksize, &gp_query_chunkstart);
    CreateDataFromInput(TakeFileDescriptor(1), gp_files[1], &gp_text, &gp_textsize, &gp_nb_text_chunks,
                        &gp_text_chunkname, &gp_text_chunksize, &gp_text_chunkstart);
    return;
  }
  CreateDataFromInput(TakeFileDescriptor(0), gp_files[0], &gp_text, &gp_textsize, &gp_nb_text_chunks,
                      &gp_text_chunkname, &gp_text_chunksize, &gp_text_chunkstart);
  gp_query = gp_text;
  gp_querysize = gp_textsize;
  gp_nb_query_chunks = gp_nb_text_chunks;
  gp_query_chunkname = gp_text_chunkname;
  gp_query_chunksize = gp_text_chunksize;
  gp_query_chunkstart = gp_text_chunkstart;
}

// The base composition of the query set, then of the subject set.
void CountLetters() {
  fasta::count(gp_query, gp_querysize, &gp_nb_letter[0], &gp_nb_letter[1], &gp_nb_letter[2], &gp_nb_letter[3]);
  if (gp_nbfiles == 2) {
    fasta::count(gp_text, gp_textsize, &gp_nb_letter[4], &gp_nb_letter[5], &gp_nb_letter[6], &gp_nb_letter[7]);
    return;
  }
  for (int k = 0; k < 4; k++) gp_nb_letter[4 + k] = gp_nb_letter[k];
}

// Lambda, K and the minimal score. Without any A, C, G or T no window has a
// key, so nothing can align: lambda and K stay as they are and the minimal
// score is out of reach, and the run goes on to an empty report.
void ComputeScoreStatistics(SearchRun &run) {
  double *probabilities = nullptr;
  int *scores = nullptr;
  int nb_classes = 0;
  computeProbability(&probabilities, &scores, &nb_classes);
  if (CompositionIsUndefined()) {
    Warn_UndefinedComposition();
    run.composition_undefined = true;
  } else {
    try {
      if (gp_lambda_blast == 0.0) gp_lambda_blast = computeLambda(probabilities, scores, nb_classes);
      if (gp_k_blast == 0.0) gp_k_blast = computeK(probabilities, scores, nb_classes, gp_lambda_blast);
    } catch (const FatalExit &) {
      free(probabilities);
      free(scores);
      throw;
    }
  }
  free(probabilities);
  free(scores);
}

void Setup(SearchRun &run) {
  ComputeLength();
  if (!run.client) CheckFilesGiven();
  CheckSeedWeight();
  ResolveGapCosts();
  ResolveSubstitutionScores();
  BuildSubstitutionMatrix();
  AutomataOverlaps(16);
  ComputeFractions();
  gp_rho_stat = statistical_bound_of_waiting_time2(1.0 - gp_mutations, gp_seeds_bitweight[0] / 2, gp_alpha);
  if (gp_rho_stat < 0) Refuse_ChainingBound();
  gp_delta_stat = statistical_bound_of_randomwalk2(gp_indels, gp_rho_stat, gp_alpha);
  initialise_deltashift();
  if (run.client)
    run.client->load(run.client->context);
  else
    LoadSequences();
  CountLetters();
  ComputeScoreStatistics(run);
  if (gp_selection_fasta != 0) CheckSelectedRecord(gp_nb_query_chunks);
}

// The minimal score of query record s (0-based).
int MinimalScoreOf(const SearchRun &run, int s) {
  int subject_end = gp_text_chunkstart[gp_nb_text_chunks - 1] + gp_text_chunksize[gp_nb_text_chunks - 1];
  return run.composition_undefined
             ? INT_MAX
             : MinScore(gp_k_blast, gp_lambda_blast, gp_query_chunksize[s], subject_end, gp_expectation_value);
}

// Query record s (0-based) becomes the selection, with its minimal score.
void SelectQueryRecord(SearchRun &run, int s) {
  gp_minscore = MinimalScoreOf(run, s);
  QuerySelection &selection = run.selection;
  selection.query = gp_query + gp_query_chunkstart[s];
  selection.size = gp_query_chunksize[s];
  selection.name = gp_query_chunkname[s];
  selection.record = s;
  selection.reverse = nullptr;
  gp_querysize_chunk = selection.size;
}

// Forward list first, then the reverse one; the jobs give their lists up.
void JoinResultLists(SearchRun &run) {
  gv_first_MA = gv_last_MA = nullptr;
  MAList result{gv_first_MA, gv_last_MA};
  for (FeatureAssemble &job : run.jobs) result.Splice({job.first_MA, job.last_MA});
}

// The joined result list, joined and selected as asked, sorted by
// decreasing score (the one-to-one set first when the others follow it).
void ArrangeResults(const QuerySelection &selection) {
  if (gp_join)
    JoinColinearPieces(&gv_first_MA, &gv_last_MA, {selection.query, selection.reverse, gp_text, gp_text_chunkstart});
  if (gp_one_to_one) {
    const OneToOneSides sides = {selection.query, selection.reverse,   selection.size,
                                 gp_text,         gp_text_chunkstart, gp_nb_text_chunks,
                                 gp_nbfiles == 1 ? selection.record : -1, gp_minscore};
    SelectOneToOne(&gv_first_MA, &gv_last_MA, sides, gp_one_to_one == 2);
    return;
  }
  ListSort_MAList(&gv_first_MA, &gv_last_MA, 0x40000000);
}

void SumJobCounters(const SearchRun &run) {
  gv_counters = SearchCounters();
  for (const FeatureAssemble &job : run.jobs) gv_counters += job;
}

// Releases what one record's search left, before the next record's.
void ReleaseRecordResults(SearchRun &run) {
  FreeMAList(gv_first_MA);
  gv_first_MA = gv_last_MA = nullptr;
  free(run.selection.reverse);
  run.selection.reverse = nullptr;
}

// The search of the selected query record and its reports, as a -S run
// makes them. With every query record searched (-S 0), formats 0 and 3
// name the record first, and the report stream stays open for the next.
void SearchSelectedRecord(SearchRun &run, int selected, bool every_record, bool last_record) {
  nb_ma.store(0);
  ResetStages();
  time_spent = int(time(nullptr));

  RestartFeatureAssemble(&run.jobs[0]);
  RestartFeatureAssemble(&run.jobs[1]);
  if (UsesRecordPool())
    SearchStrandsInPool(run);
  else if (gp_threads == 1)
    SearchStrandsInTurn(run);
  else
    SearchStrandsSideBySide(run);

  JoinResultLists(run);
  SumJobCounters(run);
  if (!gp_quiet) fprintf(stderr, " sorting   ..... ");
  if (gv_first_MA) ArrangeResults(run.selection);
  if (!gp_quiet) fprintf(stderr, " finished\n");
  time_spent = int(time(nullptr)) - time_spent;

  const QuerySelection &selection = run.selection;
  if (run.client) {
    run.client->take(run.client->context,
                     SearchedRecord{selected, selection.query, selection.size, selection.reverse, run.jobs});
    return;
  }
  if (every_record && (gp_display == 0 || gp_display == 3)) WriteQueryBlockName(ReportStream(), selection.name);
  Display_Alignements(selection.size, selection.query, selection.reverse, selection.name, gp_text,
                      gp_nb_text_chunks, gp_text_chunkname, gp_text_chunksize, gp_text_chunkstart);
  if (last_record)
    Close_Report_Stream();
  else
    Flush_Report_Stream();
  Display_Params();
  Display_Stats(run.jobs);
}

// The interchange formats' header, once before the first record's report;
// it names the lowest minimal score of the query records searched.
void WriteReportHeader(const SearchRun &run) {
  if (!IsInterchangeFormat(gp_display)) return;
  int minimal_score = INT_MAX;
  for (int s = 0; s < gp_nb_query_chunks; s++)
    if (gp_selection_fasta == 0 || s == gp_selection_fasta - 1)
      minimal_score = std::min(minimal_score, MinimalScoreOf(run, s));
  WriteInterchangeHeader(ReportStream(), gp_display,
                         {ProgramName(), ProgramVersion(), CommandLineText(), minimal_score});
}

void RunSearch(SearchRun &run, int argc, char **argv) {
  InstallDefaultSeeds();
  ParseCommandLine(argc, argv);
  if (run.client) gp_quiet = 1;
  Setup(run);
  WriteReportHeader(run);
  if (gp_selection_fasta != 0) {
    SelectQueryRecord(run, gp_selection_fasta - 1);
    SearchSelectedRecord(run, gp_selection_fasta - 1, false, true);
    return;
  }
  for (int s = 0; s < gp_nb_query_chunks; s++) {
    const bool last = s == gp_nb_query_chunks - 1;
    SelectQueryRecord(run, s);
    SearchSelectedRecord(run, s, true, last);
    if (!last) ReleaseRecordResults(run);
  }
}

// After a run that ended early (throwing mode): the worker is waited for
// and what the jobs own is released.
void AbandonRun(SearchRun &run) {
  if (run.worker_running) {
    run.worker_running = false;
    try {
      JoinWorkerThread(&run.worker);
    } catch (const FatalExit &) {
    }
  }
  for (ScanCrew &crew : run.crews) AbandonScanCrew(&crew);
  for (AlignWorker &aligner : run.aligners) AbandonAlignWorker(&aligner);
  for (FeatureAssemble &job : run.jobs) {
    FreeMAList(job.first_MA);
    job.first_MA = job.last_MA = nullptr;
  }
}

}  // namespace

namespace {

void *RunWorker(void *arg) {
  WorkerThread *worker = static_cast<WorkerThread *>(arg);
  worker->end.Run([worker] { worker->routine(worker->job); });
  return nullptr;
}

}  // namespace

int StartWorkerThread(WorkerThread *worker, FeatureAssemble *job, void (*routine)(FeatureAssemble *)) {
  worker->job = job;
  worker->routine = routine;
  worker->end = ThreadEnd();
  return pthread_create(&worker->thread, nullptr, RunWorker, worker);
}

void JoinWorkerThread(WorkerThread *worker) {
  pthread_join(worker->thread, nullptr);
  worker->end.Rethrow();
}

namespace {

int RunProgram(int argc, char **argv, const SearchClient *client) {
  SearchRun run;
  run.client = client;
  for (FeatureAssemble &job : run.jobs) InitFeatureAssemble(&job);
  int status = 0;
  std::exception_ptr other;  // memory refused to a container, or a client's own exception
  try {
    RunSearch(run, argc, argv);
  } catch (const FatalExit &e) {
    AbandonRun(run);
    status = e.status;
  } catch (...) {
    AbandonRun(run);
    other = std::current_exception();
  }
  free(run.selection.reverse);
  run.selection.reverse = nullptr;
  for (FeatureAssemble &job : run.jobs) FreeJobWorkspace(&job);
  if (other) std::rethrow_exception(other);
  return status;
}

}  // namespace

int qarn_main(int argc, char **argv) { return RunProgram(argc, argv, nullptr); }

int RunSearchFor(int argc, char **argv, const SearchClient &client) { return RunProgram(argc, argv, &client); }

void ResetProcessState() {
  FreeMAList(gv_first_MA);
  gv_first_MA = gv_last_MA = nullptr;
  if (gp_query != gp_text)
    FreeCodedSet(gp_query, gp_nb_query_chunks, gp_query_chunkname, gp_query_chunksize, gp_query_chunkstart);
  FreeCodedSet(gp_text, gp_nb_text_chunks, gp_text_chunkname, gp_text_chunksize, gp_text_chunkstart);
  for (char *&motif : gp_motifs) {
    free(motif);
    motif = nullptr;
  }
  gp_nb_seeds = 0;
  free(gp_automata);
  gp_automata = nullptr;
  free(deltashift);
  deltashift = nullptr;
  if (gv_outstream && gv_outstream != stdout) fclose(gv_outstream);
  gv_outstream = nullptr;
  ResetParameters();  // closes the input descriptors still held
}
