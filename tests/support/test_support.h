// Helpers shared by the unit tests: parameter reset and coded sequences.
#ifndef QARN_TEST_SUPPORT_H
#define QARN_TEST_SUPPORT_H

#include <string>
#include <vector>

// Restores all parameters, installs and measures the default patterns and
// derives the default scoring tables (costs, matrix, fractions, bit counts).
void ResetForTest();

// Gives the job the scratch table (QARN_SCRATCH_SIZE + 1 entries) shared by
// the tests of one program, allocated on first use and never released.
struct FeatureAssemble;
void AttachSharedScratch(FeatureAssemble *job);

// Releases what a test job holds besides the shared scratch table: its MA
// list and its tuple-list chain with their tuples. The job is left empty.
void ReleaseTestJob(FeatureAssemble *job);

// Letters ("ACGTN...") to nucleotide codes, in an allocation of exactly
// their number.
std::vector<char> Codes(const std::string &letters);

#endif
