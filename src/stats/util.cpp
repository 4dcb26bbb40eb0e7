/*
 * Repeated squaring for integer powers, and allocators that funnel a failed request into one fatal
 * message, so callers of the OrDie forms need no null check.
 */
#include "stats/util.h"

#include <cstdio>
#include <cstdlib>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "driver/fatal.h"

double dpow(double x, int n) {
  double result = 1.0;
  double base = x;
  for (int k = 0; k < 32; k++) {
    // For n = 5 (binary 101) this takes x and x^4; later squarings may overflow to infinity but
    // never reach the result, as their bits are 0.
    if (n & 1) result *= base;
    n >>= 1;
    base *= base;
  }
  return result;
}

void AllocationError(const char *object, const char *function) {
  if (CapturingMessages()) Fatal(255, "* Allocation Error :\"%s\", function \"%s()\"\n", object, function);
  BeginFatal();
  fprintf(stderr, "* Allocation Error :\"%s\", function \"%s()\"\n", object, function);
  fprintf(stdout, "\33[0m\n");
  Fatal(255, "\33[0m\n");
}

void *AllocOrDie(size_t bytes, const char *object, const char *function) {
  // malloc(0) may return null, which the next line would mistake for exhausted memory.
  void *p = malloc(bytes ? bytes : 1);
  if (!p) AllocationError(object, function);
  return p;
}

void *CallocOrDie(size_t count, size_t size, const char *object, const char *function) {
  void *p = calloc(count ? count : 1, size ? size : 1);
  if (!p) AllocationError(object, function);
  return p;
}

void *TryAllocLarge(size_t bytes) {
  const size_t kHugePage = size_t(1) << 21;
  // Below 1 MB, rounding up to 2 MB would more than double the request.
  if (bytes < kHugePage / 2) return malloc(bytes ? bytes : 1);
  // Whole huge pages, so that the last one is not shared with other data.
  const size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  // A size near the top of size_t wraps to a small value when rounded.
  if (rounded < bytes) return nullptr;
  void *p = nullptr;
  if (posix_memalign(&p, kHugePage, rounded) != 0) return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  madvise(p, rounded, MADV_HUGEPAGE);  // a hint: refused, the table works the same
#endif
  return p;
}

void *AllocLargeOrDie(size_t bytes, const char *object, const char *function) {
  void *p = TryAllocLarge(bytes);
  if (!p) AllocationError(object, function);
  return p;
}
