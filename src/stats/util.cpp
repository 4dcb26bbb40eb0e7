#include "stats/util.h"

#include <cstdio>
#include <cstdlib>

#include "driver/fatal.h"

double dpow(double x, int n) {
  double result = 1.0;
  double base = x;
  for (int k = 0; k < 32; k++) {
    if (n & 1) result *= base;
    n >>= 1;
    base *= base;
  }
  return result;
}

void AllocationError(const char *object, const char *function) {
  BeginFatal();
  fprintf(stderr, "* Allocation Error :\"%s\", function \"%s()\"\n", object, function);
  fprintf(stdout, "\33[0m\n");
  Fatal(255, "\33[0m\n");
}

void *AllocOrDie(size_t bytes, const char *object, const char *function) {
  void *p = malloc(bytes ? bytes : 1);
  if (!p) AllocationError(object, function);
  return p;
}

void *CallocOrDie(size_t count, size_t size, const char *object, const char *function) {
  void *p = calloc(count ? count : 1, size ? size : 1);
  if (!p) AllocationError(object, function);
  return p;
}
