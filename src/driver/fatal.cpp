#include "driver/fatal.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<FatalMode> fatal_mode{FatalMode::kExit};
}  // namespace

void SetFatalMode(FatalMode mode) { fatal_mode = mode; }
FatalMode GetFatalMode() { return fatal_mode; }

void Fatal(int status, const char *format, ...) {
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
