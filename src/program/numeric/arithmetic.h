// SPDX-License-Identifier: MIT
// The driver's arithmetic: every Single operation it writes, charged to the machine at
// the cost of the software routine that does it, then done exactly by the pure functions.
#pragma once

#include <cstdint>

#include "machine/machine.h"
#include "program/numeric/single.h"

namespace drops::numeric {

// Each operation charges its cost first: a routine that ends in a run-time error has
// still done its work. The operations are inline: the driver makes hundreds of thousands.
class Arithmetic {
 public:
  explicit Arithmetic(machine::Machine& machine) : machine_(machine) {}

  machine::Machine& machine() { return machine_; }

  Single add(Single a, Single b) {
    machine_.charge(machine_.costs().single_add);
    return drops::add(a, b);
  }
  Single subtract(Single a, Single b) {
    machine_.charge(machine_.costs().single_add);
    return drops::subtract(a, b);
  }
  Single multiply(Single a, Single b) {
    machine_.charge(machine_.costs().single_multiply);
    return drops::multiply(a, b);
  }
  Single divide(Single a, Single b) {
    machine_.charge(machine_.costs().single_divide);
    return drops::divide(a, b);
  }
  // -1, 0 or 1 for a < b, a = b, a > b; see drops::compare for the errors.
  int compare(Single a, Single b) {
    machine_.charge(machine_.costs().single_compare);
    return drops::compare(a, b);
  }
  bool less(Single a, Single b) { return compare(a, b) < 0; }
  bool less_or_equal(Single a, Single b) { return compare(a, b) <= 0; }
  bool greater_or_equal(Single a, Single b) { return compare(a, b) >= 0; }
  // An assignment to a Single variable, bit for bit.
  void store(Single& variable, Single value) {
    machine_.charge(machine_.costs().single_store);
    variable = value;
  }
  std::int16_t single_to_int16(Single value) {
    machine_.charge(machine_.costs().single_convert);
    return drops::single_to_int16(value);
  }
  std::int32_t single_to_int32(Single value) {
    machine_.charge(machine_.costs().single_convert);
    return drops::single_to_int32(value);
  }

 private:
  machine::Machine& machine_;
};

}  // namespace drops::numeric
