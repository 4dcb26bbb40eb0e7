#include "test_support.h"

#include <cstring>

#include "driver/global_var.h"
#include "driver/main.h"
#include "assembly/tuple.h"
#include "driver/job.h"
#include "dynprog/prdyn.h"
#include "seeds/kword.h"

void ResetForTest() {
  ResetProcessState();
  InstallDefaultSeeds();
  ComputeLength();
  ResolveGapCosts();
  ResolveSubstitutionScores();
  BuildSubstitutionMatrix();
  ComputeFractions();
  if (!gp_automata) AutomataOverlaps(16);
}

std::string RandomBases(std::mt19937 &rng, int n) {
  std::string s;
  for (int k = 0; k < n; k++) s += "ACGT"[rng() % 4];
  return s;
}

std::string RandomBases(unsigned seed, int n) {
  std::mt19937 rng(seed);
  return RandomBases(rng, n);
}

std::vector<char> Codes(const std::string &letters) {
  std::string codes;
  for (char c : letters) {
    const char *p = strchr(gp_lookup, c >= 'a' && c <= 'z' ? c - 32 : c);
    if (p && c) codes.push_back(char(p - gp_lookup));
  }
  // Built from a range of known length: the allocation holds exactly the
  // codes, so that the address sanitizer sees any read past the last one.
  return std::vector<char>(codes.begin(), codes.end());
}

void AttachSharedScratch(FeatureAssemble *job) {
  static FeatureAssemble owner;
  if (!owner.buffer01) initialise_alignment(QARN_SCRATCH_SIZE, &owner);
  job->buffer01 = owner.buffer01;
  job->scratch_entries = owner.scratch_entries;
}

void ReleaseTestJob(FeatureAssemble *job) {
  FreeMAList(job->first_MA);
  job->first_MA = job->last_MA = nullptr;
  if (job->first_tl) {
    TupleList *after_head = job->first_tl->next;
    while (after_head) FreeTupleList(&after_head, job->first_tl, &job->last_tl);
  }
  job->buffer01 = nullptr;  // shared, kept for the next test
  FreeJobWorkspace(job);
}
