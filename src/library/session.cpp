/*
 * Turns an options record into command-line words and runs engine work in a guarded session.
 * OptionArguments compares each setting with a default-built Options and emits word and value
 * pairs, or bare switches. RunInSession refuses a thread marked by CallbackScope, takes the lock,
 * sets up throwing and capture, runs the body and puts everything back before it reports a failure
 * as qarn::Error. The lock and the saved fatal mode belong together: the mode is read and restored
 * only while the lock is held.
 */
#include "library/session.h"

#include <cstdio>
#include <mutex>
#include <new>

#include "driver/fatal.h"
#include "driver/main.h"

namespace {

std::mutex search_lock;
// One flag per thread: a callback's own thread is refused at once, while other threads simply wait
// for the lock.
thread_local bool in_callback = false;

std::string Number(int v) { return std::to_string(v); }

// Shortest text that reads back as the same double.
std::string Number(double v) {
  // Seventeen significant digits tell any two doubles apart. The longest text, such as
  // -2.2250738585072014e-308, has 24 characters and fits with its terminator.
  char text[32];
  snprintf(text, sizeof text, "%.17g", v);
  return text;
}

template <typename T>
std::string JoinedList(const std::vector<T> &values) {
  std::string text;
  // The comma goes in front of each value but the first, so {5, 3} gives "5,3". Number is picked
  // by the element type.
  for (const T &v : values) text += (text.empty() ? "" : ",") + Number(v);
  return text;
}

std::string JoinedPatterns(const std::vector<std::string> &patterns) {
  std::string text;
  for (const std::string &p : patterns) text += (text.empty() ? "" : ",") + p;
  return text;
}

template <typename T>
void CheckCount(const std::vector<T> &values, size_t low, size_t high, const char *word, const char *what) {
  // An empty list means the option was not set and passes whatever the bounds are.
  if (values.empty() || (values.size() >= low && values.size() <= high)) return;
  throw qarn::Error(std::string("\"") + word + "\" takes " + what, 255);
}

}  // namespace

std::vector<std::string> OptionArguments(const qarn::Options &o, bool all) {
  // A default-built record is the reference, so a changed default in Options needs no change here.
  const qarn::Options d;
  std::vector<std::string> words;
  auto add = [&](bool differs, const char *word, const std::string &value) {
    if (!differs && !all) return;
    words.push_back(word);
    words.push_back(value);
  };
  CheckCount(o.gaps, 2, 2, "--Gaps", "two values (open, extend)");
  CheckCount(o.costs, 1, 4, "--Costs", "one to four values (match, transition, transversion, other)");
  CheckCount(o.lambda_k, 2, 2, "--Lambda", "two values (lambda, K)");
  // The preset, the lists and the switches below are emitted only when set; all does not force
  // them, since they would have no value to write.
  if (!o.preset.empty()) add(true, "--preset", o.preset);
  add(o.alpha != d.alpha, "--alpha", Number(o.alpha));
  add(o.indels != d.indels, "--indels", Number(o.indels));
  add(o.mutations != d.mutations, "--mutations", Number(o.mutations));
  add(o.minimum_score_seeds != d.minimum_score_seeds, "--minimumscoreseeds", Number(o.minimum_score_seeds));
  add(o.matrix != d.matrix, "--Matrix", Number(o.matrix));
  add(o.tandems != d.tandems, "--Tandems", Number(o.tandems));
  add(o.xdrop != d.xdrop, "--Xdrop", Number(o.xdrop));
  add(o.nb_output != d.nb_output, "--nbO", Number(o.nb_output));
  if (!o.gaps.empty()) add(true, "--Gaps", JoinedList(o.gaps));
  if (!o.costs.empty()) add(true, "--Costs", JoinedList(o.costs));
  // The two bounds share one word, so a change to either sends both.
  add(o.window_min != d.window_min || o.window_max != d.window_max, "--Windows",
      Number(o.window_min) + "," + Number(o.window_max));
  add(o.window != d.window, "--window", Number(o.window));
  add(o.expectation != d.expectation, "--Expectation", Number(o.expectation));
  if (!o.lambda_k.empty()) add(true, "--Lambda", JoinedList(o.lambda_k));
  add(o.reverse != d.reverse, "--reverse", Number(o.reverse));
  if (!o.patterns.empty()) add(true, "--pattern", JoinedPatterns(o.patterns));
  add(o.entropy != d.entropy, "--entropy", Number(o.entropy));
  add(o.hash_size != d.hash_size, "-Hsize", Number(o.hash_size));
  add(o.hash_elements != d.hash_elements, "-Helem", Number(o.hash_elements));
  add(o.threads != d.threads, "--threads", Number(o.threads));
  if (o.eqx) words.push_back("--eqx");
  if (o.cs == 1 || o.cs == 2) words.push_back(o.cs == 1 ? "--cs" : "--cs=long");
  // Throwing here also discards the words gathered so far, so a caller never gets a partial list.
  if (o.cs < 0 || o.cs > 2) throw qarn::Error("\"--cs\" takes 0 (none), 1 (short) or 2 (long)", 255);
  if (o.join) words.push_back("--join");
  if (o.one_to_one == 1 || o.one_to_one == 2) words.push_back(o.one_to_one == 1 ? "--one-to-one" : "--one-to-one-all");
  if (o.one_to_one < 0 || o.one_to_one > 2)
    throw qarn::Error("\"--one-to-one\" takes 0 (off), 1 (the set) or 2 (the set, then the others)", 255);
  return words;
}

CallbackScope::CallbackScope() { in_callback = true; }
// The mark is a plain flag, not a count: scopes on one thread must not nest, or the end of the
// inner one would lift the mark of the outer.
CallbackScope::~CallbackScope() { in_callback = false; }

void RunInSession(const std::function<int()> &body, std::vector<std::string> *warnings) {
  // Tested before the lock is taken: std::mutex is not recursive, and the search that runs the
  // callback already holds it.
  if (in_callback) throw qarn::Error("a progress callback cannot start a search or read a sequence set", 255);
  std::lock_guard<std::mutex> lock(search_lock);
  const FatalMode mode = GetFatalMode();
  SetFatalMode(FatalMode::kThrow);
  SetMessageCapture(true);
  ResetProcessState();
  int status = 0;
  std::string failure;
  try {
    status = body();
  } catch (const FatalExit &e) {
    // The text of the failure is not in the exception used here; it is taken from the captured
    // messages below.
    status = e.status;
  } catch (const std::bad_alloc &) {
    status = 255;  // memory refused to a container of the library itself
    failure = "* Allocation Error : memory refused to the search";
  } catch (...) {
    // Other exceptions, such as a qarn::Error thrown by body, leave unchanged, but the state, the
    // capture and the fatal mode are restored first; unwinding then frees the lock.
    ResetProcessState();
    SetMessageCapture(false);
    SetFatalMode(mode);
    throw;
  }
  ResetProcessState();
  CapturedMessages messages = TakeCapturedMessages();
  SetMessageCapture(false);
  SetFatalMode(mode);
  // Handed over before the status is looked at, so the caller also gets the warnings of a run that
  // failed.
  if (warnings) *warnings = std::move(messages.warnings);
  if (status == 0) return;
  // The message without the line end the program writes after it, as the
  // warnings are kept.
  std::string message = failure.empty() ? messages.error : failure;
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  throw qarn::Error(message, status);
}
