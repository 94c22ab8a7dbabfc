// SPDX-License-Identifier: MIT
// Single-precision reals with the program's exact rules: every operation rounds to the
// nearest binary32 value (ties to even) with no wider intermediate, zero and subnormal
// operands read as zero, results below the smallest normal are +0, overflow is error 6.
#pragma once

#include <cstdint>

namespace drops {

class Single {
 public:
  constexpr Single() = default;
  static constexpr Single from_bits(std::uint32_t bits) { return Single(bits); }
  // An integer constant of the program; exact for |value| <= 2^24, nearest (ties to even)
  // beyond.
  static Single from_int(std::int32_t value);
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
  std::uint32_t bits_ = 0;
};

// Arithmetic; each throws RuntimeError{6} on overflow, divide RuntimeError{11} for a zero b.
// An operand with exponent field 255 (never formed here) is RuntimeError{6} as well.
Single add(Single a, Single b);
Single subtract(Single a, Single b);
Single multiply(Single a, Single b);
Single divide(Single a, Single b);

// -1, 0 or 1 for a < b, a = b, a > b as real numbers (+0 = -0, subnormals are 0).
// RuntimeError{5} when a has exponent field 255, or b has it and a is not zero.
int compare(Single a, Single b);

// Nearest integer, ties to even; RuntimeError{6} outside the target range or for
// exponent field 255.
std::int16_t single_to_int16(Single value);
std::int32_t single_to_int32(Single value);

}  // namespace drops
