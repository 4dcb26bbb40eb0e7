#include "driver/main.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "assembly/assemble.h"
#include "assembly/tuple.h"
#include "driver/cmdline.h"
#include "driver/global_var.h"
#include "dynprog/prdyn.h"
#include "grouping/regroup.h"
#include "input/fasta.h"
#include "output/display.h"
#include "output/formats.h"
#include "seeds/filter.h"
#include "seeds/kword.h"
#include "stats/proba.h"

FeatureAssemble feature_assemble[2];

namespace {

// Post-processing stage announcements shared by the two jobs: each message
// is written once, by the last job to reach the stage.
struct Stage {
  int counter;
  std::mutex mutex;
  const char *message;
};
Stage filtering_begin{0, {}, "\n\n filtering   ...  "};
Stage filtering_end{0, {}, "finished\n"};
Stage regroup_begin{0, {}, " grouping   ....  "};
Stage regroup_end{0, {}, "finished\n"};

void Announce(Stage &stage) {
  std::lock_guard<std::mutex> lock(stage.mutex);
  stage.counter++;
  if (stage.counter >= gp_reverse) fprintf(stderr, "%s", stage.message);
}

constexpr int kScratchSize = 8388608;

// The selected query record and its reverse complement.
struct QuerySelection {
  char *query;
  int size;
  char *reverse;
  const char *name;
};
QuerySelection selection;
bool composition_undefined = false;

bool UsesTwoSequenceAssembly() { return gp_nbfiles == 2 || gp_nb_query_chunks > 1; }

void FillJobInputs(FeatureAssemble *job, int strand) {
  job->query = selection.query;
  job->nb_query_chunks = gp_nb_query_chunks;
  job->query_size = selection.size;
  job->text_chunkname = gp_text_chunkname;
  job->nb_text_chunks = gp_nb_text_chunks;
  job->text_chunksize = gp_text_chunksize;
  job->text_chunkstart = gp_text_chunkstart;
  job->strand = strand;
}

// Filtering and grouping of one job's list, timed in clock_post.
void PostProcess(FeatureAssemble *job, const char *reverse) {
  job->clock_post = -double(clock());
  Announce(filtering_begin);
  if (job->first_MA)
    EntropyFilter_MAList(&job->first_MA, &job->last_MA, job->query, reverse, gp_text,
                         job->text_chunkstart);
  Announce(filtering_end);
  Announce(regroup_begin);
  if (job->first_MA) main_multi_regroup(job->first_MA, job);
  Announce(regroup_end);
  job->clock_post += double(clock());
}

void forward(FeatureAssemble *job) {
  if (UsesTwoSequenceAssembly())
    MultiAssemble_Double(job->query, job->query_size, gp_text, gp_textsize, job->nb_text_chunks,
                         job->text_chunkname, job->text_chunksize, job->text_chunkstart, job);
  else
    Assemble_Single(job->query, job->query_size, job);
  PostProcess(job, nullptr);
  alignment_score(job->query, gp_text, job->text_chunkstart, job->first_MA, 0);
}

void reverse_job(FeatureAssemble *job) {
  FillJobInputs(job, 1);
  if (!job->buffer01) initialise_alignment(kScratchSize, job);
  CreateReverseComplement(selection.query, selection.size, &selection.reverse);
  if (UsesTwoSequenceAssembly())
    MultiAssemble_Double(selection.reverse, job->query_size, gp_text, gp_textsize, job->nb_text_chunks,
                         job->text_chunkname, job->text_chunksize, job->text_chunkstart, job);
  else
    Assemble_SingleRev(selection.reverse, job->query, job->query_size, job);
  PostProcess(job, selection.reverse);
}

void StartForwardJob(FeatureAssemble *job) {
  FillJobInputs(job, 0);
  if (!job->buffer01) initialise_alignment(kScratchSize, job);
  if (StartWorkerThread(job, forward) != 0) {
    fprintf(stderr, "ERROR:QARN Can not create thread\n");
    fprintf(stderr, "Use Qarn mono thread");
    exit(1);
  }
}

void LoadSequences() {
  if (gp_nbfiles == 2) {
    CreateDataFromInput(gp_file_fds[0], gp_files[0], &gp_query, &gp_querysize, &gp_nb_query_chunks,
                        &gp_query_chunkname, &gp_query_chunksize, &gp_query_chunkstart);
    CreateDataFromInput(gp_file_fds[1], gp_files[1], &gp_text, &gp_textsize, &gp_nb_text_chunks,
                        &gp_text_chunkname, &gp_text_chunksize, &gp_text_chunkstart);
    count(gp_query, gp_querysize, &gp_nb_letter[0], &gp_nb_letter[1], &gp_nb_letter[2], &gp_nb_letter[3]);
    count(gp_text, gp_textsize, &gp_nb_letter[4], &gp_nb_letter[5], &gp_nb_letter[6], &gp_nb_letter[7]);
    return;
  }
  CreateDataFromInput(gp_file_fds[0], gp_files[0], &gp_text, &gp_textsize, &gp_nb_text_chunks,
                      &gp_text_chunkname, &gp_text_chunksize, &gp_text_chunkstart);
  gp_query = gp_text;
  gp_querysize = gp_textsize;
  gp_nb_query_chunks = gp_nb_text_chunks;
  gp_query_chunkname = gp_text_chunkname;
  gp_query_chunksize = gp_text_chunksize;
  gp_query_chunkstart = gp_text_chunkstart;
  count(gp_query, gp_querysize, &gp_nb_letter[0], &gp_nb_letter[1], &gp_nb_letter[2], &gp_nb_letter[3]);
  for (int k = 0; k < 4; k++) gp_nb_letter[4 + k] = gp_nb_letter[k];
}

// Lambda, K and the minimal score. Without any A, C, G or T no window has a
// key, so nothing can align: lambda and K stay as they are and the minimal
// score is out of reach, and the run goes on to an empty report.
void ComputeScoreStatistics() {
  double *probabilities = nullptr;
  int *scores = nullptr;
  int nb_classes = 0;
  computeProbability(&probabilities, &scores, &nb_classes);
  if (CompositionIsUndefined()) {
    Warn_UndefinedComposition();
    composition_undefined = true;
    return;
  }
  if (gp_lambda_blast == 0.0) gp_lambda_blast = computeLambda(probabilities, scores, nb_classes);
  if (gp_k_blast == 0.0) gp_k_blast = computeK(probabilities, scores, nb_classes, gp_lambda_blast);
}

void Setup() {
  ComputeLength();
  CheckFilesGiven();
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
  LoadSequences();
  ComputeScoreStatistics();
  if (gp_selection_fasta != 0) CheckSelectedRecord(gp_nb_query_chunks);
}

// Query record s (0-based) becomes the selection, with its minimal score.
void SelectQueryRecord(int s) {
  int subject_end = gp_text_chunkstart[gp_nb_text_chunks - 1] + gp_text_chunksize[gp_nb_text_chunks - 1];
  gp_minscore = composition_undefined ? INT_MAX
                                      : MinScore(gp_k_blast, gp_lambda_blast, gp_query_chunksize[s],
                                                 subject_end, gp_expectation_value);
  selection.query = gp_query + gp_query_chunkstart[s];
  selection.size = gp_query_chunksize[s];
  selection.name = gp_query_chunkname[s];
  selection.reverse = nullptr;
  gp_querysize_chunk = selection.size;
}

// Forward list first, then the reverse one.
void JoinResultLists() {
  FeatureAssemble &fw = feature_assemble[0], &rv = feature_assemble[1];
  gv_first_MA = fw.first_MA;
  gv_last_MA = fw.last_MA;
  if (!rv.first_MA) return;
  if (!gv_first_MA) {
    gv_first_MA = rv.first_MA;
  } else {
    fw.last_MA->next = rv.first_MA;
    rv.first_MA->prev = fw.last_MA;
  }
  gv_last_MA = rv.last_MA;
}

void SumJobCounters() {
  const FeatureAssemble &fw = feature_assemble[0], &rv = feature_assemble[1];
  nb_seeds = fw.nb_seeds + rv.nb_seeds;
  nb_chains_tested = fw.nb_chains_tested + rv.nb_chains_tested;
  nb_chains_built = fw.nb_chains_built + rv.nb_chains_built;
  nb_postprocessed_grouping_tests = fw.nb_postprocessed_grouping_tests + rv.nb_postprocessed_grouping_tests;
  nb_postprocessed_ma = fw.nb_postprocessed_ma + rv.nb_postprocessed_ma;
  nb_postprocessed_grouping_links = fw.nb_postprocessed_grouping_links + rv.nb_postprocessed_grouping_links;
}

}  // namespace

void InitFeatureAssemble(FeatureAssemble *job) {
  job->clock_chain = job->clock_align = job->clock_post = 0.0;
  job->progress_dots = 1;
  job->first_MA = job->last_MA = nullptr;
  job->nb_seeds = job->nb_chains_tested = job->nb_chains_built = 0;
  job->nb_postprocessed_grouping_tests = job->nb_postprocessed_ma = 0;
  job->nb_postprocessed_grouping_links = 0;
}

namespace {

// The routine each worker runs, indexed like feature_assemble.
void (*worker_routines[2])(FeatureAssemble *);

void *RunWorker(void *arg) {
  FeatureAssemble *job = static_cast<FeatureAssemble *>(arg);
  worker_routines[job - feature_assemble](job);
  return nullptr;
}

}  // namespace

int StartWorkerThread(FeatureAssemble *job, void (*routine)(FeatureAssemble *)) {
  worker_routines[job - feature_assemble] = routine;
  return pthread_create(&job->thread, nullptr, RunWorker, job);
}

void JoinWorkerThread(FeatureAssemble *job) { pthread_join(job->thread, nullptr); }

namespace {

// Counters that each query record's search starts afresh.
void ResetRunCounters() {
  nb_ma.store(0);
  for (Stage *stage : {&filtering_begin, &filtering_end, &regroup_begin, &regroup_end}) stage->counter = 0;
}

// Releases what one record's search left, before the next record's.
void ReleaseRecordResults() {
  for (MA *m = gv_first_MA, *next; m; m = next) {
    next = m->next;
    FreeMA(m);
  }
  gv_first_MA = gv_last_MA = nullptr;
  free(selection.reverse);
  selection.reverse = nullptr;
}

// The search of the selected query record and its reports, as a -S run
// makes them. With every query record searched (-S 0), formats 0 and 3
// name the record first, and the report stream stays open for the next.
void SearchSelectedRecord(bool every_record, bool last_record) {
  ResetRunCounters();
  time_spent = int(time(nullptr));

  FeatureAssemble &fw = feature_assemble[0], &rv = feature_assemble[1];
  InitFeatureAssemble(&fw);
  if (gp_reverse != 1) StartForwardJob(&fw);
  InitFeatureAssemble(&rv);
  if (gp_reverse != 0) reverse_job(&rv);
  if (gp_reverse != 1) JoinWorkerThread(&fw);

  JoinResultLists();
  SumJobCounters();
  fprintf(stderr, " sorting   ..... ");
  if (gv_first_MA) ListSort_MAList(&gv_first_MA, &ma, 0x40000000);
  fprintf(stderr, " finished\n");
  time_spent = int(time(nullptr)) - time_spent;

  if (every_record && (gp_display == 0 || gp_display == 3)) WriteQueryBlockName(ReportStream(), selection.name);
  Display_Alignements(selection.size, selection.query, selection.reverse, selection.name, gp_text,
                      gp_nb_text_chunks, gp_text_chunkname, gp_text_chunksize, gp_text_chunkstart);
  if (last_record)
    Close_Report_Stream();
  else
    Flush_Report_Stream();
  Display_Params();
  Display_Stats(feature_assemble);
}

}  // namespace

int qarn_main(int argc, char **argv) {
  InstallDefaultSeeds();
  ParseCommandLine(argc, argv);
  Setup();
  if (gp_selection_fasta != 0) {
    SelectQueryRecord(gp_selection_fasta - 1);
    SearchSelectedRecord(false, true);
    return 0;
  }
  for (int s = 0; s < gp_nb_query_chunks; s++) {
    const bool last = s == gp_nb_query_chunks - 1;
    SelectQueryRecord(s);
    SearchSelectedRecord(true, last);
    if (!last) ReleaseRecordResults();
  }
  return 0;
}
