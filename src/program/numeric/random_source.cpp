// SPDX-License-Identifier: MIT
#include "program/numeric/random_source.h"

#include "machine/machine.h"
#include "program/numeric/arithmetic.h"

namespace drops::numeric {

namespace {
constexpr Single kTwoToThe24 = Single::from_bits(0x4B800000);  // 16777216
}

Single RandomSource::next() {
  const std::uint64_t product = std::uint64_t{state_} * kMultiplier + kIncrement;
  state_ = static_cast<std::uint32_t>(product) & kStateMask;
  return divide(Single::from_int(static_cast<std::int32_t>(state_)), kTwoToThe24);
}

Single random_single(Arithmetic& math, RandomSource& source) {
  machine::Machine& machine = math.machine();
  machine.charge(machine.costs().service_call);
  machine.charge(machine.costs().single_divide);
  return source.next();
}

}  // namespace drops::numeric
