// SPDX-License-Identifier: MIT
// The program's random numbers: a 24-bit linear congruential generator that starts from
// the same state on every run and is never reseeded, scaled to a Single in [0, 1).
#pragma once

#include <cstdint>

#include "program/numeric/single.h"

namespace drops::numeric {

class Arithmetic;

class RandomSource {
 public:
  static constexpr std::uint32_t kInitialState = 0x050000;
  static constexpr std::uint32_t kMultiplier = 0xFD43FD;
  static constexpr std::uint32_t kIncrement = 0xC39EC3;
  static constexpr std::uint32_t kStateMask = 0xFFFFFF;  // the state is taken mod 2^24

  // Advances the state, then returns it divided by 2^24 (exact: a multiple of 2^-24).
  Single next();
  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_ = kInitialState;
};

// The service the driver calls: charges the call and its division, then draws.
Single random_single(Arithmetic& math, RandomSource& source);

}  // namespace drops::numeric
