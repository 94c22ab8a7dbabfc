// SPDX-License-Identifier: MIT
// The integer arithmetic against the host's binary32 arithmetic (round to nearest, ties to
// even) on millions of operands, with the program's zero, underflow and overflow rules
// applied to the host's results.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>

#include "program/numeric/runtime_error.h"
#include "program/numeric/single.h"

namespace drops {
namespace {

constexpr float kSmallestNormal = 0x1p-126f;

// What the program's rules make of a host result: nullopt for error 6.
std::optional<std::uint32_t> with_rules(float host_result, bool exact_below_smallest_normal) {
  if (std::isinf(host_result)) return std::nullopt;
  if (exact_below_smallest_normal || host_result == 0.0f) return 0u;
  return std::bit_cast<std::uint32_t>(host_result);
}

float host_value(Single s) {
  return s.reads_as_zero() ? 0.0f : s.to_float();
}

// Sums of two floats are multiples of 2^-149, so an exact sum below 2^-126 is itself a
// float and the host result tells.
std::optional<std::uint32_t> reference_add(float x, float y) {
  const float sum = x + y;
  return with_rules(sum, std::fabs(sum) < kSmallestNormal);
}
std::optional<std::uint32_t> reference_multiply(float x, float y) {
  const double exact = static_cast<double>(x) * static_cast<double>(y);  // 48 bits: exact
  return with_rules(x * y, std::fabs(exact) < 0x1p-126);
}
std::optional<std::uint32_t> reference_divide(float x, float y) {
  // |x / y| < 2^-126 exactly when |x| < |y| x 2^-126, both sides exact in double.
  const bool below =
      std::fabs(static_cast<double>(x)) < std::fabs(static_cast<double>(y)) * 0x1p-126;
  return with_rules(x / y, below);
}

std::optional<std::uint32_t> ours(Single (*operation)(Single, Single), Single a, Single b) {
  try {
    return operation(a, b).bits();
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.number, 6);
    return std::nullopt;
  }
}

// Operand pairs of several shapes, each shape reaching cases the others rarely do.
class OperandSource {
 public:
  explicit OperandSource(std::uint32_t seed) : engine_(seed) {}

  std::pair<Single, Single> next(int shape) {
    const std::uint32_t a = normal(field(1, 254), fraction());
    switch (shape) {
      case 0:  // any two normals: overflow, underflow, far-apart addends
        return {Single::from_bits(a), Single::from_bits(normal(field(1, 254), fraction()))};
      case 1:  // nearby exponents: cancellation and carries in + and -
        return {Single::from_bits(a), Single::from_bits(normal(near(a, 26), fraction()))};
      case 2:  // short significands: exact results and exact ties in x and /
        return {Single::from_bits(normal(field(64, 190), short_fraction())),
                Single::from_bits(normal(field(64, 190), short_fraction()))};
      case 3:  // next to the smallest normal and the largest finite value
        return {Single::from_bits(normal(edge_field(), fraction())),
                Single::from_bits(normal(edge_field(), fraction()))};
      default:  // one operand zero, minus zero or subnormal
        return {Single::from_bits(a), Single::from_bits(zero_reading())};
    }
  }

 private:
  std::uint32_t normal(int exponent_field, std::uint32_t fraction) {
    return (sign() << 31) | (static_cast<std::uint32_t>(exponent_field) << 23) | fraction;
  }
  std::uint32_t sign() { return engine_() & 1; }
  int field(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
  int near(std::uint32_t pattern, int spread) {
    const int base = static_cast<int>((pattern >> 23) & 0xFF);
    const int offset = field(-spread, spread);
    return std::clamp(base + offset, 1, 254);
  }
  int edge_field() { return (engine_() & 1) ? field(1, 30) : field(225, 254); }
  std::uint32_t fraction() { return engine_() & 0x7FFFFF; }
  std::uint32_t short_fraction() {
    const int kept = field(0, 12);
    return (engine_() & 0x7FFFFF) >> (23 - kept) << (23 - kept);
  }
  std::uint32_t zero_reading() { return (sign() << 31) | ((engine_() & 1) ? 0 : fraction()); }

  std::mt19937 engine_;
};

constexpr int kShapes = 5;
constexpr int kPairsPerShape = 400'000;

TEST(SingleReference, MatchesHostArithmeticWithTheProgramsRules) {
  OperandSource source(20240601);
  for (int shape = 0; shape < kShapes; ++shape) {
    for (int i = 0; i < kPairsPerShape; ++i) {
      // Named variables, not a structured binding: the report's lambda captures them.
      auto [first, second] = source.next(shape);
      Single a = first, b = second;
      if (i & 1) std::swap(a, b);
      const float x = host_value(a), y = host_value(b);
      const auto report = [&] {
        return testing::Message() << std::hex << "a=" << a.bits() << " b=" << b.bits();
      };
      ASSERT_EQ(ours(add, a, b), reference_add(x, y)) << "add " << report();
      ASSERT_EQ(ours(subtract, a, b), reference_add(x, -y)) << "subtract " << report();
      ASSERT_EQ(ours(multiply, a, b), reference_multiply(x, y)) << "multiply " << report();
      if (!b.reads_as_zero()) {
        ASSERT_EQ(ours(divide, a, b), reference_divide(x, y)) << "divide " << report();
      }
      // Comparison and conversion on the same operands.
      const int expected_order = x < y ? -1 : (x > y ? 1 : 0);
      ASSERT_EQ(compare(a, b), expected_order) << "compare " << report();
      if (std::fabs(x) < 0x1p31f) {
        ASSERT_EQ(single_to_int32(a), static_cast<std::int32_t>(std::nearbyint(x)))
            << "convert " << report();
      }
    }
  }
}

// Division by a power of two is exact: every such divisor, of either sign, against
// dividends of every exponent, next to the smallest normal and overflowing included.
TEST(SingleReference, DivisionByPowersOfTwoMatchesTheHost) {
  std::mt19937 engine(20270102);
  for (std::uint32_t field = 1; field <= 254; ++field) {
    for (const std::uint32_t sign : {0u, 0x80000000u}) {
      const Single b = Single::from_bits(sign | field << 23);
      for (std::uint32_t a_field = 1; a_field <= 254; ++a_field) {
        const Single a = Single::from_bits((engine() & 0x807FFFFFu) | a_field << 23);
        ASSERT_EQ(ours(divide, a, b), reference_divide(host_value(a), host_value(b)))
            << std::hex << "a=" << a.bits() << " b=" << b.bits();
      }
    }
  }
}

}  // namespace
}  // namespace drops
