#include "driver/fatal.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {
std::atomic<FatalMode> fatal_mode{FatalMode::kExit};
// Held by the first error that ends the process, and never released: when
// both strand jobs fail at once (memory refused to both), the second waits
// for the end the first one is making instead of writing its message too
// and running the exit handlers a second time.
std::recursive_mutex ending_process;

// The capture of a library search; messages may come from any job's thread.
std::atomic<bool> capturing{false};
std::mutex captured_mutex;
CapturedMessages captured;

std::string Format(const char *format, va_list args) {
  va_list again;
  va_copy(again, args);
  char text[256];
  const int n = vsnprintf(text, sizeof text, format, args);
  std::string result;
  if (n < int(sizeof text)) {
    result = text;
  } else {
    result.resize(size_t(n) + 1);
    vsnprintf(&result[0], result.size(), format, again);
    result.resize(size_t(n));
  }
  va_end(again);
  return result;
}

void Capture(std::string text, bool fatal) {
  std::lock_guard<std::mutex> lock(captured_mutex);
  if (fatal && captured.error.empty())
    captured.error = std::move(text);
  else
    captured.warnings.push_back(std::move(text));
}
}  // namespace

void SetMessageCapture(bool on) {
  std::lock_guard<std::mutex> lock(captured_mutex);
  capturing = on;
  captured = CapturedMessages();
}

bool CapturingMessages() { return capturing; }

CapturedMessages TakeCapturedMessages() {
  std::lock_guard<std::mutex> lock(captured_mutex);
  CapturedMessages taken = std::move(captured);
  captured = CapturedMessages();
  return taken;
}

void BeginFatal() {
  if (fatal_mode == FatalMode::kExit) ending_process.lock();
}

void SetFatalMode(FatalMode mode) { fatal_mode = mode; }
FatalMode GetFatalMode() { return fatal_mode; }

void Fatal(int status, const char *format, ...) {
  BeginFatal();
  if (*format) {
    va_list args;
    va_start(args, format);
    if (capturing)
      Capture(Format(format, args), true);
    else
      vfprintf(stderr, format, args);
    va_end(args);
  }
  if (status == QARN_STATUS_ABORT) abort();
  if (fatal_mode == FatalMode::kThrow) throw FatalExit{status};
  exit(status);
}

void RefuseThread() { Fatal(1, "ERROR:QARN Can not create thread\nUse Qarn mono thread"); }

void WriteWarning(const char *format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Format(format, args);
  va_end(args);
  if (capturing)
    Capture("* Warning : " + text, false);
  else
    fprintf(stderr, "* Warning : %s \n", text.c_str());
}

void WriteNote(const char *format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Format(format, args);
  va_end(args);
  if (capturing)
    Capture(text, false);
  else
    fputs(text.c_str(), stderr);
}
