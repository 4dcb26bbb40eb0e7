// Integer power and the fatal allocation report shared by every unit.
#include "stats/util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(Power, ExactValues) {
  struct Case {
    double x;
    int n;
    double want;
  };
  const Case cases[] = {
      {2.0, 0, 1.0}, {0.0, 0, 1.0}, {2.0, 1, 2.0}, {2.0, 10, 1024.0}, {2.0, 30, 1073741824.0},
      {-3.0, 3, -27.0}, {0.5, 20, 1.0 / 1048576.0}, {0.75, 2, 0.5625}, {1.0, 2147483647, 1.0},
  };
  for (const Case &c : cases) EXPECT_EQ(dpow(c.x, c.n), c.want) << c.x << "^" << c.n;
  // 0.75^10 by squaring: 0.75^2 * 0.75^8, each square rounded once.
  const double sq = 0.75 * 0.75, fourth = sq * sq, eighth = fourth * fourth;
  EXPECT_EQ(dpow(0.75, 10), sq * eighth);
}

// The report: the message on standard error, then the colour reset on
// standard output and again on standard error, and exit status 255.
TEST(AllocationErrorDeathTest, MessageResetsAndStatus) {
  const std::string path = testing::TempDir() + "qarn_alloc_stdout.txt";
  EXPECT_EXIT(
      {
        if (!freopen(path.c_str(), "w", stdout)) abort();
        AllocationError("last_k_prob", "waiting_time_distrib_2");
      },
      testing::ExitedWithCode(255),
      "^\\* Allocation Error :\"last_k_prob\", function \"waiting_time_distrib_2\\(\\)\"\n\33\\[0m\n$");
  std::ifstream in(path);
  std::stringstream out;
  out << in.rdbuf();
  EXPECT_EQ(out.str(), "\33[0m\n");
  std::remove(path.c_str());
}

}  // namespace
