// SPDX-License-Identifier: MIT
// The charged arithmetic: each operation charges its own cost and gives the pure result.
#include <gtest/gtest.h>

#include <functional>

#include "machine/machine.h"
#include "program/numeric/arithmetic.h"
#include "program/numeric/runtime_error.h"

namespace drops::numeric {
namespace {

// Costs that tell every operation apart.
machine::CostTable distinct_costs() {
  machine::CostTable costs;
  costs.single_add = 1;
  costs.single_multiply = 10;
  costs.single_divide = 100;
  costs.single_compare = 1000;
  costs.single_store = 10000;
  costs.single_convert = 100000;
  return costs;
}

Single f(float value) {
  return Single::from_float(value);
}

TEST(Arithmetic, ChargesEachOperationItsCost) {
  machine::Machine machine({}, nullptr, distinct_costs());
  Arithmetic math(machine);
  Single variable;
  struct Case {
    const char* what;
    std::function<void()> operation;
    machine::Cycles cycles;
  };
  const Case cases[] = {
      {"add", [&] { EXPECT_EQ(math.add(f(1), f(2)).to_double(), 3.0); }, 1},
      {"subtract", [&] { EXPECT_EQ(math.subtract(f(1), f(2)).to_double(), -1.0); }, 1},
      {"multiply", [&] { EXPECT_EQ(math.multiply(f(3), f(2)).to_double(), 6.0); }, 10},
      {"divide", [&] { EXPECT_EQ(math.divide(f(3), f(2)).to_double(), 1.5); }, 100},
      {"compare", [&] { EXPECT_EQ(math.compare(f(3), f(2)), 1); }, 1000},
      {"less", [&] { EXPECT_FALSE(math.less(f(3), f(2))); }, 1000},
      {"less_or_equal", [&] { EXPECT_TRUE(math.less_or_equal(f(2), f(2))); }, 1000},
      {"greater_or_equal", [&] { EXPECT_FALSE(math.greater_or_equal(f(1), f(2))); }, 1000},
      {"store",
       [&] {
         math.store(variable, f(5));
         EXPECT_EQ(variable.to_double(), 5.0);
       },
       10000},
      {"to int16", [&] { EXPECT_EQ(math.single_to_int16(f(4357.4f)), 4357); }, 100000},
      {"to int32", [&] { EXPECT_EQ(math.single_to_int32(f(-2.5f)), -2); }, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const machine::Cycles before = machine.now();
    c.operation();
    EXPECT_EQ(machine.now() - before, c.cycles);
  }
}

TEST(Arithmetic, AFailingOperationHasChargedItsCostAndLeavesTheVariable) {
  machine::Machine machine({}, nullptr, distinct_costs());
  Arithmetic math(machine);
  EXPECT_THROW(math.divide(f(1), f(0)), RuntimeError);
  EXPECT_EQ(machine.now(), 100u);
  Single variable = f(7);
  EXPECT_THROW(math.store(variable, math.multiply(f(1e30f), f(1e30f))), RuntimeError);
  EXPECT_EQ(variable.to_double(), 7.0);
  EXPECT_EQ(machine.now(), 110u);
}

}  // namespace
}  // namespace drops::numeric
