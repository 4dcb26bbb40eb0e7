/*
 * Runs a program's main in process, over and over, inside one scratch folder that lives as long as
 * the process. StartFuzzRuns must come first: it opens the two folder descriptors that the other
 * calls switch between with fchdir. Each call enters the scratch folder, works with relative names
 * and goes back before it returns. A failed step of this harness aborts, so the fuzzer reports it
 * as a crash.
 */
#include "fuzz_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "driver/fatal.h"
#include "driver/main.h"

namespace {

void Check(bool condition, const char *what) {
  if (!condition) {
    perror(what);
    abort();
  }
}

// Standard input and output at /dev/null again (a run reading "-" closes
// its descriptor once read).
void QuietStandardStreams() {
  fflush(stdout);
  int null_fd = open("/dev/null", O_RDWR);
  Check(null_fd >= 0, "/dev/null");
  // If the run closed descriptor 0, open has returned 0 itself, and closing it below would undo
  // the redirection; only a number above 2 is a spare.
  Check(dup2(null_fd, 0) == 0 && dup2(null_fd, 1) == 1, "dup2");
  if (null_fd > 2) close(null_fd);
  clearerr(stdin);
  clearerr(stdout);
}

void RemoveOtherFiles(const std::vector<std::string> &keep) {
  DIR *dir = opendir(".");
  Check(dir != nullptr, "opendir");
  // Names are gathered first because readdir need not give a consistent listing while entries are
  // being removed.
  std::vector<std::string> doomed;
  while (dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
    doomed.push_back(name);
  }
  closedir(dir);
  // unlink fails on a directory, so rmdir follows; it removes only an empty one.
  for (const std::string &name : doomed)
    if (unlink(name.c_str()) != 0) rmdir(name.c_str());
}

// The scratch folder, and the working directory of libFuzzer itself (its
// corpus and artifact paths may be relative), each open as a descriptor.
int scratch_folder = -1, fuzzer_folder = -1;
// A writable array, since mkdtemp replaces the X's in place.
char scratch_path[] = "/tmp/qarn_fuzz_XXXXXX";

// At the end of the process: the scratch folder goes, with what it holds.
void RemoveScratchFolder() {
  // Going on after a failure here would empty whatever folder is current, perhaps the fuzzer's
  // own.
  if (fchdir(scratch_folder) != 0) return;
  RemoveOtherFiles({});
  if (fchdir(fuzzer_folder) != 0) return;
  rmdir(scratch_path);
}

}  // namespace

void StartFuzzRuns() {
  Check(mkdtemp(scratch_path) != nullptr, "mkdtemp");
  scratch_folder = open(scratch_path, O_RDONLY | O_DIRECTORY);
  fuzzer_folder = open(".", O_RDONLY | O_DIRECTORY);
  Check(scratch_folder >= 0 && fuzzer_folder >= 0, "open folder");
  SetFatalMode(FatalMode::kThrow);
  atexit(RemoveScratchFolder);
}

void WriteScratchFile(const std::string &name, const std::string &content) {
  Check(fchdir(scratch_folder) == 0, "fchdir");
  FILE *file = fopen(name.c_str(), "wb");
  Check(file != nullptr, name.c_str());
  Check(fwrite(content.data(), 1, content.size(), file) == content.size(), name.c_str());
  Check(fclose(file) == 0, name.c_str());
  Check(fchdir(fuzzer_folder) == 0, "fchdir");
}

std::string ReadScratchFile(const std::string &name) {
  Check(fchdir(scratch_folder) == 0, "fchdir");
  std::string text;
  if (FILE *file = fopen(name.c_str(), "rb")) {
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
    fclose(file);
  }
  Check(fchdir(fuzzer_folder) == 0, "fchdir");
  return text;
}

int RunProgram(int (*entry)(int, char **), std::vector<std::string> words, const std::vector<std::string> &keep) {
  Check(fchdir(scratch_folder) == 0, "fchdir");
  ResetProcessState();
  QuietStandardStreams();
  // The pointers lead into words, a private copy the program may modify; the closing null is not
  // counted in argc.
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  const int status = entry(int(words.size()), argv.data());
  ResetProcessState();
  RemoveOtherFiles(keep);
  Check(fchdir(fuzzer_folder) == 0, "fchdir");
  return status;
}

int RunQarn(const std::vector<std::string> &args, const std::vector<std::string> &keep) {
  std::vector<std::string> words{"qarn"};
  words.insert(words.end(), args.begin(), args.end());
  return RunProgram(qarn_main, std::move(words), keep);
}
