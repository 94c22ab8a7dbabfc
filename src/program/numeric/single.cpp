// SPDX-License-Identifier: MIT
// Binary32 arithmetic on the bit patterns alone: integer significands, one rounding per
// operation, no floating-point instruction and no wider floating intermediate.
#include "program/numeric/single.h"

#include <bit>
#include <utility>

#include "machine/bit_cast.h"
#include "program/numeric/runtime_error.h"

namespace drops {

namespace {

constexpr int kExponentSpecial = 255;      // infinities and NaNs
constexpr int kSignificandBits = 24;       // with the implicit leading 1
constexpr int kUnbiasedOffset = 127 + 23;  // value = significand * 2^(field - 150)
constexpr std::uint32_t kFractionMask = 0x7FFFFF;
constexpr std::uint32_t kImplicitOne = 0x800000;
constexpr int kErrorOverflow = 6;
constexpr int kErrorDivideByZero = 11;

constexpr Single kPositiveZero = Single::from_bits(0);

// The 24-bit significand of a normal value, implicit 1 included.
constexpr std::uint64_t significand(Single value) {
  return kImplicitOne | (value.bits() & kFractionMask);
}

// Operands of + - x / that are infinities or NaNs are never formed by this arithmetic;
// one arriving anyway is treated as an overflow that already happened.
void reject_special(Single a, Single b) {
  if (a.exponent_field() == kExponentSpecial || b.exponent_field() == kExponentSpecial) {
    throw RuntimeError{kErrorOverflow};
  }
}

// The Single nearest to sig * 2^power, ties to even. `sig` is nonzero; its lowest bit may
// be a sticky bit (set when the exact value has more nonzero bits below it), which is
// sound whenever at least two bits are rounded off. Exact magnitudes below 2^-126 give +0,
// rounded magnitudes reaching 2^128 are an overflow.
Single round_to_single(bool negative, int power, std::uint64_t sig) {
  const int shift = std::bit_width(sig) - kSignificandBits;
  std::uint64_t rounded;
  if (shift > 0) {
    // Ties to even without a branch: below half a unit the sum stays under the next
    // value, above it reaches it, and at half it does so only from an odd one.
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    rounded = (sig + (half - 1) + ((sig >> shift) & 1)) >> shift;
  } else {
    rounded = sig << -shift;
  }
  // The exponent field of the exact value, before rounding can carry into the next binade.
  int field = power + shift + kUnbiasedOffset;
  if (field < 1) return kPositiveZero;
  if (rounded == (std::uint64_t{1} << kSignificandBits)) {
    rounded >>= 1;
    ++field;
  }
  if (field >= kExponentSpecial) throw RuntimeError{kErrorOverflow};
  return Single::from_bits((negative ? 0x80000000u : 0u) |
                           (static_cast<std::uint32_t>(field) << 23) |
                           (static_cast<std::uint32_t>(rounded) & kFractionMask));
}

// Both operands normal.
Single add_normal(Single a, Single b) {
  // Order by magnitude: the bit patterns of normal values order like their magnitudes.
  if ((b.bits() & 0x7FFFFFFF) > (a.bits() & 0x7FFFFFFF)) std::swap(a, b);
  const int distance = a.exponent_field() - b.exponent_field();
  const bool subtracting = a.sign_bit() != b.sign_bit();
  std::uint64_t larger, smaller;
  int power;
  if (distance < 32) {
    // Exact: the aligned sum needs at most 24 + 31 + 1 bits.
    larger = significand(a) << distance;
    smaller = significand(b);
    power = b.exponent_field() - kUnbiasedOffset;
  } else {
    // b lies below 2^-8 of a's last place: three extra places and a sticky unit stand for it.
    larger = significand(a) << 3;
    smaller = 1;
    power = a.exponent_field() - kUnbiasedOffset - 3;
  }
  const std::uint64_t sum = subtracting ? larger - smaller : larger + smaller;
  if (sum == 0) return kPositiveZero;
  return round_to_single(a.sign_bit(), power, sum);
}

Single negated(Single value) {
  return Single::from_bits(value.bits() ^ 0x80000000u);
}

// A zero-reading operand contributes as zero: the other operand comes through unchanged,
// and two zeros give +0.
Single add_signed(Single a, Single b) {
  if (a.reads_as_zero()) return b.reads_as_zero() ? kPositiveZero : b;
  if (b.reads_as_zero()) return a;
  return add_normal(a, b);
}

}  // namespace

Single Single::from_large_int(std::int32_t value) {
  const bool negative = value < 0;
  const std::uint64_t magnitude =
      negative ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
               : static_cast<std::uint64_t>(value);
  return round_to_single(negative, 0, magnitude);
}

Single Single::from_float(float value) {
  const auto bits = drops::bit_cast<std::uint32_t>(value);
  const Single single = Single::from_bits(bits);
  if (single.exponent_field() == kExponentSpecial) throw RuntimeError{kErrorOverflow};
  return single.reads_as_zero() ? kPositiveZero : single;
}

float Single::to_float() const {
  return drops::bit_cast<float>(bits_);
}

Single add(Single a, Single b) {
  reject_special(a, b);
  return add_signed(a, b);
}

Single subtract(Single a, Single b) {
  reject_special(a, b);
  return add_signed(a, negated(b));
}

Single multiply(Single a, Single b) {
  reject_special(a, b);
  if (a.reads_as_zero() || b.reads_as_zero()) return kPositiveZero;
  return round_to_single(a.sign_bit() != b.sign_bit(),
                         a.exponent_field() + b.exponent_field() - 2 * kUnbiasedOffset,
                         significand(a) * significand(b));
}

Single divide(Single a, Single b) {
  reject_special(a, b);
  if (b.reads_as_zero()) throw RuntimeError{kErrorDivideByZero};
  if (a.reads_as_zero()) return kPositiveZero;
  if ((b.bits() & kFractionMask) == 0) {
    // By a power of two the quotient is exact: a's significand, its exponent moved (the
    // random steps divide by 2^24).
    const int field = a.exponent_field() - (b.exponent_field() - 127);
    if (field < 1) return kPositiveZero;
    if (field >= kExponentSpecial) throw RuntimeError{kErrorOverflow};
    return Single::from_bits(((a.bits() ^ b.bits()) & 0x80000000u) |
                             static_cast<std::uint32_t>(field) << 23 | (a.bits() & kFractionMask));
  }
  // 32 extra quotient bits, the remainder folded into a sticky bit.
  constexpr int kExtraBits = 32;
  const std::uint64_t dividend = significand(a) << kExtraBits;
  const std::uint64_t quotient = dividend / significand(b);
  const bool inexact = dividend % significand(b) != 0;
  return round_to_single(a.sign_bit() != b.sign_bit(),
                         a.exponent_field() - b.exponent_field() - kExtraBits,
                         quotient | (inexact ? 1 : 0));
}

}  // namespace drops
