// SPDX-License-Identifier: MIT
// Single-precision reals with the program's exact rules: every operation rounds to the
// nearest binary32 value (ties to even) with no wider intermediate, zero and subnormal
// operands read as zero, results below the smallest normal are +0, overflow is error 6.
#pragma once

#include <bit>
#include <cstdint>

#include "program/numeric/runtime_error.h"

namespace drops {

class Single {
 public:
  constexpr Single() = default;
  static constexpr Single from_bits(std::uint32_t bits) { return Single(bits); }
  // An integer constant of the program; exact for |value| <= 2^24, nearest (ties to even)
  // beyond.
  static Single from_int(std::int32_t value) {
    if (value == 0) return Single(0);
    const bool negative = value < 0;
    const std::uint32_t magnitude =
        negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    if (magnitude >= 0x1000000) return from_large_int(value);
    // Exact below 2^24: the magnitude's top bit becomes the implicit one.
    const int top = std::bit_width(magnitude) - 1;
    return Single((negative ? 0x80000000u : 0u) | static_cast<std::uint32_t>(top + 127) << 23 |
                  ((magnitude << (23 - top)) & 0x7FFFFF));
  }
  // A decimal constant, as the nearest binary32 value (for constants such as 3.14159);
  // a subnormal gives +0, an infinity or NaN RuntimeError{6}.
  static Single from_float(float value);

  constexpr std::uint32_t bits() const { return bits_; }
  constexpr int exponent_field() const { return static_cast<int>((bits_ >> 23) & 0xFF); }
  constexpr bool sign_bit() const { return (bits_ >> 31) != 0; }
  // Zero, minus zero and every subnormal pattern read as zero.
  constexpr bool reads_as_zero() const { return exponent_field() == 0; }
  float to_float() const;
  double to_double() const { return static_cast<double>(to_float()); }

  constexpr bool operator==(const Single&) const = delete;  // compare() says what = means

 private:
  constexpr explicit Single(std::uint32_t bits) : bits_(bits) {}
  // from_int for magnitudes of 2^24 or more, which round.
  static Single from_large_int(std::int32_t value);
  std::uint32_t bits_ = 0;
};

// Arithmetic; each throws RuntimeError{6} on overflow, divide RuntimeError{11} for a zero b.
// An operand with exponent field 255 (never formed here) is RuntimeError{6} as well.
Single add(Single a, Single b);
Single subtract(Single a, Single b);
Single multiply(Single a, Single b);
Single divide(Single a, Single b);

// Compares and conversions are inline: points, loops and tests make them all the time.
namespace single_detail {

// A value that orders like the real number it reads as (zeros and subnormals are 0).
constexpr std::int64_t order_key(Single value) {
  if (value.reads_as_zero()) return 0;
  const std::int64_t magnitude = value.bits() & 0x7FFFFFFF;
  return value.sign_bit() ? -magnitude : magnitude;
}

// The integer nearest to `value`, ties to even, for |value| < 2^40; beyond that any
// number outside 32 bits does, as every caller range-checks the result.
inline std::int64_t nearest_integer(Single value) {
  if (value.exponent_field() == 255) throw RuntimeError{6};
  if (value.reads_as_zero()) return 0;
  const std::uint64_t sig = 0x800000 | (value.bits() & 0x7FFFFF);
  const int power = value.exponent_field() - 150;  // value = sig x 2^power
  std::uint64_t magnitude;
  if (power >= 16) {
    magnitude = std::uint64_t{1} << 40;  // at least 2^39: out of every target range
  } else if (power >= 0) {
    magnitude = sig << power;
  } else if (power < -25) {
    magnitude = 0;  // below 2^-1
  } else {
    // Ties to even without a branch: below half a unit the sum stays under the next
    // integer, above it reaches it, and at half it does so only from an odd one.
    const int shift = -power;
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    magnitude = (sig + (half - 1) + ((sig >> shift) & 1)) >> shift;
  }
  const auto result = static_cast<std::int64_t>(magnitude);
  return value.sign_bit() ? -result : result;
}

}  // namespace single_detail

// -1, 0 or 1 for a < b, a = b, a > b as real numbers (+0 = -0, subnormals are 0).
// RuntimeError{5} when a has exponent field 255, or b has it and a is not zero.
inline int compare(Single a, Single b) {
  if (a.exponent_field() == 255) throw RuntimeError{5};
  if (b.exponent_field() == 255) {
    if (!a.reads_as_zero()) throw RuntimeError{5};
    return b.sign_bit() ? 1 : -1;  // 0 against an infinity: its sign alone decides
  }
  const std::int64_t x = single_detail::order_key(a), y = single_detail::order_key(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Nearest integer, ties to even; RuntimeError{6} outside the target range or for
// exponent field 255.
inline std::int16_t single_to_int16(Single value) {
  const std::int64_t result = single_detail::nearest_integer(value);
  if (result < -32768 || result > 32767) throw RuntimeError{6};
  return static_cast<std::int16_t>(result);
}

inline std::int32_t single_to_int32(Single value) {
  const std::int64_t result = single_detail::nearest_integer(value);
  if (result < -2147483648LL || result > 2147483647LL) throw RuntimeError{6};
  return static_cast<std::int32_t>(result);
}

}  // namespace drops
