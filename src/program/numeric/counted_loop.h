// SPDX-License-Identifier: MIT
// The counted loop `for variable = start to limit [step s]`, one statement at a time:
//   for (UnitStepLoop loop(math, delay_counter, one, limit); loop.test(); loop.next()) {}
// The start is stored first; the test comes before every pass, the first one included;
// a pass ends with variable = variable + step, one rounded addition. Both bounds are
// inclusive, and the variable keeps the value that failed the test.
#pragma once

#include "program/numeric/arithmetic.h"
#include "program/numeric/single.h"

namespace drops::numeric {

// The constant step 1: goes on while variable <= limit.
class UnitStepLoop {
 public:
  UnitStepLoop(Arithmetic& math, Single& variable, Single start, Single limit);

  bool test();  // one compare
  void next();  // one add and one store

 private:
  Arithmetic& math_;
  Single& variable_;
  Single limit_;
};

// A step held in a variable; the limit and the step are read at every test. The test
// compares 0 with the step: below 0 the loop goes on while variable >= limit, otherwise
// (0 included) while variable <= limit.
class VariableStepLoop {
 public:
  VariableStepLoop(Arithmetic& math, Single& variable, Single start, const Single& limit,
                   const Single& step);
  // Limit and step are read through their references later: temporaries would dangle.
  VariableStepLoop(Arithmetic&, Single&, Single, Single&&, const Single&) = delete;
  VariableStepLoop(Arithmetic&, Single&, Single, const Single&, Single&&) = delete;
  VariableStepLoop(Arithmetic&, Single&, Single, Single&&, Single&&) = delete;

  bool test();  // two compares: the sign of the step, then the variable with the limit
  void next();  // one add and one store

 private:
  Arithmetic& math_;
  Single& variable_;
  const Single& limit_;
  const Single& step_;
};

// `for variable = start to limit` with step 1 and an empty body. Leaves the variable and
// the clock exactly as running the loop pass by pass would (same end value, same cycles,
// every timed event inside the same operation), but charges runs of passes in which no
// event falls due as one amount. A loop that cannot end runs until something else ends
// the program.
void run_empty_loop(Arithmetic& math, Single& variable, Single start, Single limit);

}  // namespace drops::numeric
