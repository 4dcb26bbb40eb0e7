// The library's hold on the engine: one search at a time per process (the
// engine's parameter set is process-wide), the engine switched to throwing
// its fatal errors and capturing its messages for the length of a call,
// and the command-line words of an options record, which the engine's
// command line checks and stores as it does for the program.
#ifndef QARN_LIBRARY_SESSION_H
#define QARN_LIBRARY_SESSION_H

#include <functional>
#include <string>
#include <vector>

#include "qarn/qarn.h"

// The words of the options that differ from the defaults (every option
// with all), long forms where an option has one, so that a refusal names
// the setting; a list of the wrong size throws qarn::Error.
std::vector<std::string> OptionArguments(const qarn::Options &options, bool all = false);

// Runs body under the process's search lock, with fatal errors thrown and
// messages captured, from and back to a fresh process state. A run ended
// by Fatal throws qarn::Error with the captured message and the status;
// the warnings are handed to *warnings when given. body returns the
// status of the run it made (0 when it completed).
void RunInSession(const std::function<int()> &body, std::vector<std::string> *warnings = nullptr);

// Marks the calling thread, for its lifetime, as running a search's
// callback: a session started there (which would wait for the search it is
// part of) throws qarn::Error.
struct CallbackScope {
  CallbackScope();
  ~CallbackScope();
  CallbackScope(const CallbackScope &) = delete;
  CallbackScope &operator=(const CallbackScope &) = delete;
};

#endif
