// Shared fixture of the dynamic-programming tests: default scoring tables,
// one job record with its scratch table, and helpers for coded sequences
// and for capturing the report stream.
#ifndef QARN_TESTS_DYNPROG_DP_FIXTURE_H
#define QARN_TESTS_DYNPROG_DP_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "driver/global_var.h"
#include "driver/job.h"
#include "dynprog/prdyn.h"
#include "test_support.h"

class DpTest : public ::testing::Test {
 protected:
  static FeatureAssemble &Job() {
    static FeatureAssemble *job = [] {
      auto *j = new FeatureAssemble();
      initialise_alignment(QARN_SCRATCH_SIZE, j);
      return j;
    }();
    return *job;
  }
  void SetUp() override {
    ResetForTest();
    gp_delta_stat = 5;
    gp_rho_stat = 46;
  }
  void TearDown() override { ResetForTest(); }
  FeatureAssemble *job() { return &Job(); }
};

// Coded sequence with an exact-size heap allocation (see Codes), so that
// the sanitizer catches every read outside it.
inline std::vector<char> Seq(const std::string &letters) { return Codes(letters); }

// Everything written to the report stream while fn runs.
inline std::string CaptureReport(const std::function<void()> &fn) {
  FILE *saved = gv_outstream;
  FILE *tmp = tmpfile();
  gv_outstream = tmp;
  fn();
  fflush(tmp);
  rewind(tmp);
  std::string text;
  int c;
  while ((c = fgetc(tmp)) != EOF) text.push_back(char(c));
  fclose(tmp);
  gv_outstream = saved;
  return text;
}

#endif
