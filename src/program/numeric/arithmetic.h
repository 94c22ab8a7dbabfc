// SPDX-License-Identifier: MIT
// The driver's arithmetic: every Single operation it writes, charged to the machine at
// the cost of the software routine that does it, then done exactly by the pure functions.
#pragma once

#include <cstdint>

#include "program/numeric/single.h"

namespace drops::machine {
class Machine;
}

namespace drops::numeric {

class Arithmetic {
 public:
  explicit Arithmetic(machine::Machine& machine) : machine_(machine) {}

  machine::Machine& machine() { return machine_; }

  Single add(Single a, Single b);
  Single subtract(Single a, Single b);
  Single multiply(Single a, Single b);
  Single divide(Single a, Single b);
  // -1, 0 or 1 for a < b, a = b, a > b; see drops::compare for the errors.
  int compare(Single a, Single b);
  bool less(Single a, Single b) { return compare(a, b) < 0; }
  bool less_or_equal(Single a, Single b) { return compare(a, b) <= 0; }
  bool greater_or_equal(Single a, Single b) { return compare(a, b) >= 0; }
  // An assignment to a Single variable, bit for bit.
  void store(Single& variable, Single value);
  std::int16_t single_to_int16(Single value);
  std::int32_t single_to_int32(Single value);

 private:
  machine::Machine& machine_;
};

}  // namespace drops::numeric
