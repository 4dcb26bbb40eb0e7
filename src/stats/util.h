// Small shared helpers: integer power of a double, cache prefetch hints,
// and the allocation wrappers that end the process with the allocation message (object and
// routine named) when memory cannot be had.
#ifndef QARN_STATS_UTIL_H
#define QARN_STATS_UTIL_H

#include <cstddef>

// x to the power n by binary exponentiation over all 32 bits of n.
double dpow(double x, int n);

// Ask for the cache line of p ahead of its use, for reading or for writing
// (tables too large for the cache, read at random places).
inline void Prefetch(const void *p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}
inline void PrefetchWrite(const void *p) {
#if defined(__GNUC__)
  __builtin_prefetch(p, 1);
#else
  (void)p;
#endif
}

// Writes "* Allocation Error :\"object\", function \"function()\"" and the
// colour resets, then exits with status 255.
[[noreturn]] void AllocationError(const char *object, const char *function);

// malloc / calloc that never return null (size 0 is allowed).
void *AllocOrDie(size_t bytes, const char *object, const char *function);
void *CallocOrDie(size_t count, size_t size, const char *object, const char *function);

// AllocOrDie for a large table read at random places: 2 MB aligned and
// marked for transparent huge pages where the system offers them, so that
// random reads miss the address translation cache far less. Freed by free.
void *AllocLargeOrDie(size_t bytes, const char *object, const char *function);
// The same, null when memory cannot be had.
void *TryAllocLarge(size_t bytes);

template <typename T>
T *AllocLargeArray(size_t count, const char *object, const char *function) {
  return static_cast<T *>(AllocLargeOrDie(count * sizeof(T), object, function));
}

template <typename T>
T *AllocArray(size_t count, const char *object, const char *function) {
  return static_cast<T *>(AllocOrDie(count * sizeof(T), object, function));
}
template <typename T>
T *CallocArray(size_t count, const char *object, const char *function) {
  return static_cast<T *>(CallocOrDie(count, sizeof(T), object, function));
}

#endif
