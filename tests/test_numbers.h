// SPDX-License-Identifier: MIT
// A fixed sequence of pseudo-random numbers, for tests that try many cases of one kind: the
// same on every machine and in every run (a 64-bit linear congruential generator, its upper
// bits).
#pragma once

#include <cstdint>

namespace drops {

class TestNumbers {
 public:
  explicit TestNumbers(std::uint64_t seed) : state_(seed) {}

  // A number from 0 to `limit` - 1.
  int below(int limit) {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return static_cast<int>((state_ >> 33) % static_cast<std::uint64_t>(limit));
  }

 private:
  std::uint64_t state_;
};

}  // namespace drops
