// SPDX-License-Identifier: MIT
// Counted loops: both test forms, the values the counter takes, what the loops charge, and
// the fast empty loop against the same loop run pass by pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "machine/machine.h"
#include "program/numeric/arithmetic.h"
#include "program/numeric/counted_loop.h"

namespace drops::numeric {
namespace {

Single f(float value) {
  return Single::from_float(value);
}

static_assert(
    !std::is_constructible_v<VariableStepLoop, Arithmetic&, Single&, Single, Single, const Single&>,
    "a temporary limit would dangle");
static_assert(
    !std::is_constructible_v<VariableStepLoop, Arithmetic&, Single&, Single, const Single&, Single>,
    "a temporary step would dangle");

TEST(UnitStepLoop, CountsInclusiveBoundsAndChargesEveryTest) {
  struct Case {
    float start, limit;
    int passes;
    float end;
  };
  const Case cases[] = {
      {1, 200, 200, 201}, {1, 20000, 20000, 20001}, {1, 5, 5, 6},          {5, 1, 0, 5},
      {-3, 2, 6, 3},      {0.5f, 3, 3, 3.5f},       {1, 200.5f, 200, 201}, {200, 200, 1, 201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " to " << c.limit);
    machine::Machine machine;
    Arithmetic math(machine);
    Single counter;
    int passes = 0;
    bool exact = true;
    for (UnitStepLoop loop(math, counter, f(c.start), f(c.limit)); loop.test(); loop.next()) {
      exact = exact && counter.to_double() == c.start + passes;
      ++passes;
    }
    EXPECT_EQ(passes, c.passes);
    EXPECT_TRUE(exact);
    EXPECT_EQ(counter.to_double(), c.end);
    const machine::CostTable& costs = machine.costs();
    EXPECT_EQ(machine.now(),
              costs.single_store + costs.single_compare +
                  static_cast<machine::Cycles>(c.passes) *
                      (costs.single_add + costs.single_store + costs.single_compare));
  }
}

TEST(UnitStepLoop, StaysAt16777216) {
  machine::Machine machine;
  Arithmetic math(machine);
  Single counter;
  UnitStepLoop loop(math, counter, f(16777216), f(1e9f));
  for (int pass = 0; pass < 1000; ++pass) {
    ASSERT_TRUE(loop.test());
    loop.next();
    ASSERT_EQ(counter.to_double(), 16777216.0);
  }
}

TEST(VariableStepLoop, FirstFallMakesFifteenPasses) {
  machine::Machine machine;
  Arithmetic math(machine);
  const Single limit = f(340), step = f(21.166425704956055f);
  Single row;
  std::vector<double> rows;
  for (VariableStepLoop loop(math, row, f(30), limit, step); loop.test(); loop.next()) {
    rows.push_back(row.to_double());
  }
  ASSERT_EQ(rows.size(), 15u);
  EXPECT_EQ(rows[1], 51.16642761230469);
  EXPECT_EQ(rows[14], 326.3299255371094);
  EXPECT_EQ(row.to_double(), 347.496337890625);
  // Each test compares the step's sign and then the row: two compares.
  const machine::CostTable& costs = machine.costs();
  EXPECT_EQ(machine.now(),
            costs.single_store + 2 * costs.single_compare +
                15 * (costs.single_add + costs.single_store + 2 * costs.single_compare));
}

TEST(VariableStepLoop, SignOfTheStepPicksTheTest) {
  struct Case {
    const char* what;
    float start, limit, step;
    int passes;  // capped at 100
    float end;
  };
  const Case cases[] = {
      {"negative step from below the limit", 30, 340, -21.5f, 0, 30},
      {"negative step down to the limit", 340, 30, -100, 4, -60},
      {"negative step ending on the limit", 340, 40, -100, 4, -60},
      {"zero step never ends", 30, 340, 0, 100, 30},
      {"minus zero counts as zero", 30, 340, -0.0f, 100, 30},
      {"step too small to count", 30, 340, 1e-7f, 100, 30},
      {"zero step past the limit", 341, 340, 0, 0, 341},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine::Machine machine;
    Arithmetic math(machine);
    const Single limit = f(c.limit), step = f(c.step);
    Single variable;
    int passes = 0;
    for (VariableStepLoop loop(math, variable, f(c.start), limit, step);
         passes < 100 && loop.test(); loop.next()) {
      ++passes;
    }
    EXPECT_EQ(passes, c.passes);
    EXPECT_EQ(variable.to_double(), c.end);
  }
}

TEST(VariableStepLoop, ReadsLimitAndStepAtEveryTest) {
  machine::Machine machine;
  Arithmetic math(machine);
  Single limit = f(10), step = f(1), variable;
  int passes = 0;
  for (VariableStepLoop loop(math, variable, f(0), limit, step); loop.test(); loop.next()) {
    ++passes;
    if (passes == 3) limit = f(4);  // ends after the pass at 4
  }
  EXPECT_EQ(passes, 5);
  EXPECT_EQ(variable.to_double(), 5.0);

  passes = 0;
  limit = f(10);
  step = f(2);
  for (VariableStepLoop loop(math, variable, f(0), limit, step); loop.test(); loop.next()) {
    if (++passes == 2) step = f(-1);  // now runs while variable >= 10: 1 < 10 ends it
  }
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(variable.to_double(), 1.0);
}

// A host that costs cycles at every refresh, records when each refresh came, and can ask
// for the end of the run at a given refresh.
class RecordingHost : public machine::HostInterface {
 public:
  explicit RecordingHost(std::uint64_t end_at_refresh) : end_at_refresh_(end_at_refresh) {}
  void on_refresh(machine::Machine& machine) override {
    refresh_times.push_back(machine.now());
    machine.charge(1234);  // handler work delays the interrupted operation
    if (refresh_times.size() == end_at_refresh_) machine.request_end();
  }
  std::vector<machine::Cycles> refresh_times;

 private:
  std::uint64_t end_at_refresh_;
};

struct LoopOutcome {
  std::uint32_t counter_bits;
  machine::Cycles end_time;
  std::vector<machine::Cycles> refresh_times;
  bool ended_by_host;
};

template <typename RunLoop>
LoopOutcome run_on_fresh_machine(std::uint64_t end_at_refresh, machine::Cycles lead_in,
                                 RunLoop run_loop) {
  RecordingHost host(end_at_refresh);
  machine::Machine machine({}, &host);
  machine.charge(lead_in);  // moves the refreshes to a different phase of the passes
  Arithmetic math(machine);
  Single counter;
  bool ended = false;
  try {
    run_loop(math, counter);
  } catch (const machine::HostEndRequest&) {
    ended = true;
  }
  return {counter.bits(), machine.now(), host.refresh_times, ended};
}

TEST(RunEmptyLoop, SameAsPassByPass) {
  struct Case {
    float start, limit;
    std::uint64_t end_at_refresh;  // 0: never
    machine::Cycles lead_in;
  };
  const Case cases[] = {
      {1, 200, 0, 0},
      {1, 200, 0, 141'000},  // a refresh falls inside the loop
      {1, 20000, 0, 0},
      {1, 20000, 0, 333},
      {1, 20000, 3, 0},         // the host ends the run inside the loop
      {5, 1, 0, 0},             // no pass
      {-2500.5f, 2500, 0, 17},  // fractional, then negative and positive integers
      {0.25f, 1000.75f, 0, 0},
      {-10, -3.5f, 0, 0},  // negative limits with a fraction: floor below
      {-10, -0.25f, 0, 0},
      {-3, 0.75f, 0, 0},
      {8'388'000, 8'388'607.5f, 0, 0},   // the last limit with a half
      {16'777'000, 16'777'215, 0, 0},    // up to the last exact integer
      {16'777'000, 1e30f, 20, 0},        // reaches 2^24 and stays: ended by the host
      {16'777'216, 16'777'216, 4, 5},    // stays at 2^24 for ever
      {-16'777'218, -16'777'000, 0, 0},  // rounds to -2^24 first, exact from there
      {4e9f, 5e9f, 6, 0},                // far beyond 2^24: never changes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " to " << c.limit << ", lead-in " << c.lead_in);
    const Single start = f(c.start), limit = f(c.limit);
    const LoopOutcome pass_by_pass =
        run_on_fresh_machine(c.end_at_refresh, c.lead_in, [&](Arithmetic& math, Single& counter) {
          for (UnitStepLoop loop(math, counter, start, limit); loop.test(); loop.next()) {
          }
        });
    const LoopOutcome fast = run_on_fresh_machine(
        c.end_at_refresh, c.lead_in,
        [&](Arithmetic& math, Single& counter) { run_empty_loop(math, counter, start, limit); });
    EXPECT_EQ(fast.counter_bits, pass_by_pass.counter_bits);
    EXPECT_EQ(fast.end_time, pass_by_pass.end_time);
    EXPECT_EQ(fast.refresh_times, pass_by_pass.refresh_times);
    EXPECT_EQ(fast.ended_by_host, pass_by_pass.ended_by_host);
    EXPECT_EQ(fast.ended_by_host, c.end_at_refresh != 0);
  }
}

}  // namespace
}  // namespace drops::numeric
