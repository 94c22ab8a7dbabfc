// SPDX-License-Identifier: MIT
#include "program/numeric/counted_loop.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "machine/machine.h"

namespace drops::numeric {

namespace {

constexpr Single kZero = Single::from_bits(0);
constexpr Single kOne = Single::from_bits(0x3F800000);
constexpr std::int32_t kExactLimit = 1 << 24;  // integers up to 2^24 are all Singles
constexpr std::uint64_t kEndless = std::numeric_limits<std::uint64_t>::max();
// Passes charged at once when no event is due at all (a loop that never ends).
constexpr std::uint64_t kLongestRun = std::uint64_t{1} << 32;

// How a unit-step loop goes on from an integer counter, while every value is exact.
struct IntegerRun {
  std::int32_t counter;       // the value that has just passed the test
  std::uint64_t passes_left;  // passes still to run, the one about to start included
};

// The counter as an integer when it is one in (-2^24, 2^24), where adding 1 is exact.
std::optional<std::int32_t> exact_integer(Single value) {
  if (value.exponent_field() > 150) return std::nullopt;  // 2^24 or more in magnitude
  const std::int32_t integer = single_to_int32(value);
  if (Single::from_int(integer).bits() != value.bits()) return std::nullopt;
  return integer;
}

// The largest integer not above `value`, a finite Single of magnitude below 2^24, from its
// bits: value = significand / 2^shift.
std::int32_t floor_to_integer(Single value) {
  if (value.reads_as_zero()) return 0;
  const int shift = 150 - value.exponent_field();  // 0 or more below 2^24
  const std::int32_t significand = static_cast<std::int32_t>((value.bits() & 0x7FFFFF) | 0x800000);
  if (shift >= 24) return value.sign_bit() ? -1 : 0;  // below 1 in magnitude
  const std::int32_t whole = significand >> shift;
  const bool fraction = (significand & ((std::int32_t{1} << shift) - 1)) != 0;
  return value.sign_bit() ? -(whole + fraction) : whole;
}

// Counts the passes left for a counter that has passed the test. Once the counter
// reaches 2^24 it stays there (2^24 + 1 rounds back to 2^24), so a limit of 2^24 or more
// never ends the loop.
std::optional<IntegerRun> integer_run(Single counter, Single limit) {
  if (limit.exponent_field() == 255) return std::nullopt;  // its compares may be errors
  const std::optional<std::int32_t> start = exact_integer(counter);
  if (!start) return std::nullopt;
  if (compare(Single::from_int(kExactLimit), limit) <= 0) return IntegerRun{*start, kEndless};
  // The last passing value: the largest integer x in [start, 2^24 - 1] with x <= limit.
  // The counter passed, so start <= limit and limit lies in (-2^24, 2^24).
  const std::int32_t last = std::max(*start, std::min(kExactLimit - 1, floor_to_integer(limit)));
  return IntegerRun{*start, static_cast<std::uint64_t>(last - *start) + 1};
}

// The counter after `passes` exact additions of 1, held at 2^24.
Single advanced(std::int32_t counter, std::uint64_t passes) {
  const std::uint64_t room = static_cast<std::uint64_t>(kExactLimit - counter);
  return Single::from_int(kExactLimit - static_cast<std::int32_t>(room - std::min(room, passes)));
}

}  // namespace

UnitStepLoop::UnitStepLoop(Arithmetic& math, Single& variable, Single start, Single limit)
    : math_(math), variable_(variable), limit_(limit) {
  math_.store(variable_, start);
}

bool UnitStepLoop::test() {
  return math_.less_or_equal(variable_, limit_);
}

void UnitStepLoop::next() {
  math_.store(variable_, math_.add(variable_, kOne));
}

VariableStepLoop::VariableStepLoop(Arithmetic& math, Single& variable, Single start,
                                   const Single& limit, const Single& step)
    : math_(math), variable_(variable), limit_(limit), step_(step) {
  math_.store(variable_, start);
}

bool VariableStepLoop::test() {
  const bool step_negative = math_.compare(kZero, step_) > 0;
  return step_negative ? math_.greater_or_equal(variable_, limit_)
                       : math_.less_or_equal(variable_, limit_);
}

void VariableStepLoop::next() {
  math_.store(variable_, math_.add(variable_, step_));
}

void run_empty_loop(Arithmetic& math, Single& variable, Single start, Single limit) {
  UnitStepLoop loop(math, variable, start, limit);
  if (!loop.test()) return;
  machine::Machine& machine = math.machine();
  const machine::CostTable& costs = machine.costs();
  const machine::Cycles pass_cycles = costs.single_add + costs.single_store + costs.single_compare;
  for (;;) {
    // Here the counter has just passed the test.
    const std::optional<IntegerRun> run = integer_run(variable, limit);
    if (!run && add(variable, kOne).bits() != variable.bits()) {
      // A fractional or inexact counter: pass by pass until it is a plain integer.
      loop.next();
      if (!loop.test()) return;
      continue;
    }
    // An exact integer run, or a counter that adding 1 no longer changes (endless).
    const Single stuck_value = variable;
    std::uint64_t passes_left = run ? run->passes_left : kEndless;
    std::uint64_t passes_done = 0;
    while (passes_left > 0) {
      if (run && passes_left <= static_cast<std::uint64_t>(kExactLimit) && pass_cycles >> 32 == 0 &&
          passes_left * pass_cycles <= machine.quiet_cycles()) {
        // The rest of the loop, its last test included, ends before the next event.
        variable = advanced(run->counter, passes_done + passes_left);
        machine.charge(passes_left * pass_cycles);
        return;
      }
      // Whole passes that end before the next event are charged as one amount; the pass
      // in which an event falls due runs operation by operation.
      const machine::Cycles now = machine.now();
      const machine::Cycles due = machine.clock().next_due();
      const machine::Cycles gap = due > now ? due - now - 1 : 0;
      std::uint64_t quiet_passes;
      if (due == machine::kNever) {
        quiet_passes = kLongestRun;
      } else if (passes_left <= static_cast<std::uint64_t>(kExactLimit) && pass_cycles >> 32 == 0 &&
                 (passes_left - 1) * pass_cycles <= gap) {
        quiet_passes = passes_left - 1;  // the rest of the loop ends before the event
      } else {
        quiet_passes = machine::whole_steps(gap, pass_cycles);
      }
      quiet_passes = std::min(quiet_passes, passes_left - 1);
      if (quiet_passes > 0) {
        passes_done += quiet_passes;
        if (passes_left != kEndless) passes_left -= quiet_passes;
        variable = run ? advanced(run->counter, passes_done) : stuck_value;
        machine.charge(quiet_passes * pass_cycles);
      }
      if (!run) {
        loop.next();
        if (!loop.test()) return;
      } else {
        // The pass in which the event falls, operation by operation as the loop charges
        // them: the add, the store of its sum, the test. The sum and the test's outcome are
        // those of the integer run, so they need no arithmetic.
        machine.charge(costs.single_add);
        const Single sum = advanced(run->counter, passes_done + 1);
        machine.charge(costs.single_store);
        variable = sum;
        machine.charge(costs.single_compare);
        if (passes_left == 1) return;  // the counter is past the limit
      }
      ++passes_done;
      if (passes_left != kEndless) --passes_left;
    }
  }
}

}  // namespace drops::numeric
