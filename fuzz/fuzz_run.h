// Whole runs of qarn (or qarn-dotplot) inside a fuzzing process: Fatal throws instead of
// exiting, the process state is reset before each run, and every run works
// in a private scratch folder with standard input at /dev/null and the
// report on standard output sent to /dev/null (standard error is left to
// libFuzzer's -close_fd_mask=2).
#ifndef QARN_FUZZ_FUZZ_RUN_H
#define QARN_FUZZ_FUZZ_RUN_H

#include <string>
#include <vector>

// Once per process: makes the scratch folder (runs and scratch files work
// in it; libFuzzer keeps its own working directory) and makes Fatal throw.
void StartFuzzRuns();

// Writes name in the scratch folder with the given content.
void WriteScratchFile(const std::string &name, const std::string &content);

// The content of name in the scratch folder, empty when it is missing.
std::string ReadScratchFile(const std::string &name);

// Runs a program's main on words (its name first) in the scratch folder;
// returns its exit status. Files the run created in the scratch folder,
// other than those in keep, are removed afterwards.
int RunProgram(int (*entry)(int, char **), std::vector<std::string> words, const std::vector<std::string> &keep);

// RunProgram of qarn_main on "qarn" followed by args.
int RunQarn(const std::vector<std::string> &args, const std::vector<std::string> &keep);

#endif
