#include "driver/main.h"

FeatureAssemble feature_assemble[2];

void InitFeatureAssemble(FeatureAssemble *job) {
  job->clock_chain = job->clock_align = job->clock_post = 0.0;
  job->progress_dots = 1;
  job->first_MA = job->last_MA = nullptr;
  job->nb_seeds = job->nb_chains_tested = job->nb_chains_built = 0;
  job->nb_postprocessed_grouping_tests = job->nb_postprocessed_ma = 0;
  job->nb_postprocessed_grouping_links = 0;
}

int qarn_main(int, char **) { return 0; }
