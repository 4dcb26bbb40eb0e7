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
}  // namespace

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
    vfprintf(stderr, format, args);
    va_end(args);
  }
  if (status == QARN_STATUS_ABORT) abort();
  if (fatal_mode == FatalMode::kThrow) throw FatalExit{status};
  exit(status);
}

void WriteWarning(const char *format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  char text[256];
  const int n = vsnprintf(text, sizeof text, format, args);
  std::string longer;
  if (n >= int(sizeof text)) {
    longer.resize(size_t(n) + 1);
    vsnprintf(&longer[0], longer.size(), format, again);
  }
  va_end(again);
  va_end(args);
  fprintf(stderr, "* Warning : %s \n", longer.empty() ? text : longer.c_str());
}
