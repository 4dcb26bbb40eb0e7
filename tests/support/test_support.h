// Helpers shared by the unit tests: parameter reset and coded sequences.
#ifndef QARN_TEST_SUPPORT_H
#define QARN_TEST_SUPPORT_H

#include <random>
#include <string>
#include <vector>

// The state of a fresh process (ResetProcessState), then the default
// patterns installed and measured and the default scoring tables derived
// (costs, matrix, fractions, bit counts).
void ResetForTest();

// Gives the job the scratch table (QARN_SCRATCH_SIZE + 1 entries) shared by
// the tests of one program, allocated on first use and never released.
struct FeatureAssemble;
void AttachSharedScratch(FeatureAssemble *job);

// Releases what a test job holds besides the shared scratch table: its MA
// list and its tuple-list chain with their tuples. The job is left empty.
void ReleaseTestJob(FeatureAssemble *job);

// n letters drawn from ACGT by rng, or by a generator seeded with seed.
std::string RandomBases(std::mt19937 &rng, int n);
std::string RandomBases(unsigned seed, int n);

// Letters ("ACGTN...") to nucleotide codes, in an allocation of exactly
// their number.
std::vector<char> Codes(const std::string &letters);

#endif
