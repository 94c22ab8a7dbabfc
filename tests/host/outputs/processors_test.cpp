// SPDX-License-Identifier: MIT
#include "host/outputs/processors.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace drops::host {
namespace {

TEST(Processors, CpuMaxQuotaRoundsUpAndNoLimitIsNothing) {
  struct Case {
    const char* text;
    std::optional<int> processors;
  };
  const Case cases[] = {
      {"max 100000\n", std::nullopt}, {"200000 100000\n", 2},     {"150000 100000", 2},
      {"50000 100000\n", 1},          {"", std::nullopt},         {"abc def", std::nullopt},
      {"0 100000", std::nullopt},     {"100000 0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(processors_of_cpu_max(c.text), c.processors) << c.text;
}

// The affinity mask counts: on one processor, one.
TEST(Processors, AffinityMaskLimitsTheCount) {
  cpu_set_t before;
  ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
  EXPECT_GE(processors_available(), 1);
  EXPECT_LE(processors_available(), CPU_COUNT(&before));
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(processors_available(), 1);
  ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
}

}  // namespace
}  // namespace drops::host
