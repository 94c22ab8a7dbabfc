// SPDX-License-Identifier: MIT
#include "program/numeric/arithmetic.h"

#include "machine/machine.h"

namespace drops::numeric {

// Each operation charges its cost first: a routine that ends in a run-time error has
// still done its work.

Single Arithmetic::add(Single a, Single b) {
  machine_.charge(machine_.costs().single_add);
  return drops::add(a, b);
}

Single Arithmetic::subtract(Single a, Single b) {
  machine_.charge(machine_.costs().single_add);
  return drops::subtract(a, b);
}

Single Arithmetic::multiply(Single a, Single b) {
  machine_.charge(machine_.costs().single_multiply);
  return drops::multiply(a, b);
}

Single Arithmetic::divide(Single a, Single b) {
  machine_.charge(machine_.costs().single_divide);
  return drops::divide(a, b);
}

int Arithmetic::compare(Single a, Single b) {
  machine_.charge(machine_.costs().single_compare);
  return drops::compare(a, b);
}

void Arithmetic::store(Single& variable, Single value) {
  machine_.charge(machine_.costs().single_store);
  variable = value;
}

std::int16_t Arithmetic::single_to_int16(Single value) {
  machine_.charge(machine_.costs().single_convert);
  return drops::single_to_int16(value);
}

std::int32_t Arithmetic::single_to_int32(Single value) {
  machine_.charge(machine_.costs().single_convert);
  return drops::single_to_int32(value);
}

}  // namespace drops::numeric
