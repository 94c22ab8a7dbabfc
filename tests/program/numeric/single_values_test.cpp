// SPDX-License-Identifier: MIT
// Worked values of the Single arithmetic: rounding, the zero and subnormal rules, overflow,
// division by zero and operands with exponent field 255.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "program/numeric/runtime_error.h"
#include "program/numeric/single.h"

namespace drops {
namespace {

Single f(float value) {
  return Single::from_float(value);
}
Single bits(std::uint32_t pattern) {
  return Single::from_bits(pattern);
}

constexpr std::uint32_t kPlusInfinity = 0x7F800000;
constexpr std::uint32_t kMinusInfinity = 0xFF800000;
constexpr std::uint32_t kQuietNan = 0x7FC00000;
constexpr std::uint32_t kSmallestNormal = 0x00800000;  // 2^-126
constexpr std::uint32_t kSubnormal = 0x00400001;
constexpr std::uint32_t kMinusSubnormal = 0x80000001;
constexpr std::uint32_t kLargest = 0x7F7FFFFF;  // (2 - 2^-23) x 2^127
constexpr std::uint32_t kMinusZero = 0x80000000;

int error_of(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RuntimeError& error) {
    return error.number;
  }
  return 0;
}

using Operation = Single (*)(Single, Single);

struct ArithmeticCase {
  const char* what;
  Operation operation;
  Single a, b;
  std::optional<std::uint32_t> result;  // the bit pattern, or none for an error
  int error = 0;
};

TEST(SingleValues, RoundingZerosAndErrors) {
  const ArithmeticCase cases[] = {
      {"16777216 + 1 ties to even", add, f(16777216), f(1), 0x4B800000},
      {"16777216 + 3 ties to even", add, f(16777216), f(3), 0x4B800002},
      {"30 + first fall step", add, f(30), f(21.166425704956055f), f(51.16642761230469f).bits()},
      {"-5 x 0 is +0", multiply, f(-5), f(0), 0},
      {"0 x -5 is +0", multiply, f(0), f(-5), 0},
      {"-0 + -0 is +0", add, bits(kMinusZero), bits(kMinusZero), 0},
      {"3 - 3 is +0", subtract, f(3), f(3), 0},
      {"-3 + 3 is +0", add, f(-3), f(3), 0},
      {"a + -0 is a", add, f(-7.25f), bits(kMinusZero), f(-7.25f).bits()},
      {"0 - b is -b", subtract, f(0), f(2.5f), f(-2.5f).bits()},
      {"0 / b is +0", divide, f(0), f(-3), 0},
      {"subnormal x value is +0", multiply, bits(kSubnormal), f(1e30f), 0},
      {"value x -subnormal is +0", multiply, f(-2), bits(kMinusSubnormal), 0},
      {"value + subnormal is the value", add, f(1e-38f), bits(kSubnormal), f(1e-38f).bits()},
      {"subnormal - value is -value", subtract, bits(kSubnormal), f(1.5f), f(-1.5f).bits()},
      {"subnormal + subnormal is +0", add, bits(kSubnormal), bits(kSubnormal), 0},
      {"smallest normal stays", multiply, bits(kSmallestNormal), f(1), kSmallestNormal},
      // Exactly 2^-126 - 2^-150: a subnormal, so +0.
      {"just below 2^-126 is +0", multiply, bits(kSmallestNormal), bits(0x3F7FFFFF), 0},
      {"-(just below 2^-126) is +0", multiply, bits(kSmallestNormal), bits(0xBF7FFFFF), 0},
      // 2^-126 x (1 - 2^-46) would round up to 2^-126; its exact magnitude decides.
      {"rounding up to 2^-126 is still +0", multiply, bits(0x00800001), bits(0x3F7FFFFE), 0},
      {"difference below 2^-126 is +0", subtract, bits(0x00C00000), bits(kSmallestNormal), 0},
      {"difference of 2^-126 stays", subtract, bits(0x01000000), bits(kSmallestNormal),
       kSmallestNormal},
      {"tiny quotient is +0", divide, bits(kSmallestNormal), f(3), 0},
      {"tiny product is +0", multiply, f(1e-30f), f(1e-30f), 0},
      {"largest + half its last place overflows", add, bits(kLargest), bits(0x73000000),
       std::nullopt, 6},
      {"largest + below half its last place stays", add, bits(kLargest), bits(0x72800000),
       kLargest},
      {"2^127 x 2 overflows", multiply, bits(0x7F000000), f(2), std::nullopt, 6},
      {"-2^127 x 2 overflows", multiply, bits(0xFF000000), f(2), std::nullopt, 6},
      {"2^127 / 0.5 overflows", divide, bits(0x7F000000), f(0.5f), std::nullopt, 6},
      {"1 / 0", divide, f(1), f(0), std::nullopt, 11},
      {"1 / -0", divide, f(1), bits(kMinusZero), std::nullopt, 11},
      {"1 / subnormal", divide, f(1), bits(kSubnormal), std::nullopt, 11},
      {"0 / 0", divide, f(0), f(0), std::nullopt, 11},
      {"state / 2^24 is exact", divide, f(11837123), f(16777216), 0x3F349EC3},
      {"1 / 3 rounds to nearest", divide, f(1), f(3), 0x3EAAAAAB},
      {"infinity + 1", add, bits(kPlusInfinity), f(1), std::nullopt, 6},
      {"1 - NaN", subtract, f(1), bits(kQuietNan), std::nullopt, 6},
      {"NaN x 0", multiply, bits(kQuietNan), f(0), std::nullopt, 6},
      {"infinity / 0", divide, bits(kMinusInfinity), f(0), std::nullopt, 6},
  };
  for (const ArithmeticCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.result) {
      EXPECT_EQ(c.operation(c.a, c.b).bits(), *c.result);
    } else {
      EXPECT_EQ(error_of([&] { c.operation(c.a, c.b); }), c.error);
    }
  }
}

TEST(SingleValues, FirstFallRowsAreRoundedAfterEveryAddition) {
  const double rows[] = {30,
                         51.16642761230469,
                         72.33285522460938,
                         93.49928283691406,
                         114.66571044921875,
                         135.83213806152344,
                         156.99856567382812,
                         178.1649932861328,
                         199.3314208984375,
                         220.4978485107422,
                         241.66427612304688,
                         262.8306884765625,
                         283.9971008300781,
                         305.16351318359375,
                         326.3299255371094,
                         347.496337890625};
  const Single step = f(21.166425704956055f);
  Single row = f(30);
  for (double expected : rows) {
    EXPECT_EQ(row.to_double(), expected);
    row = add(row, step);
  }
}

TEST(SingleValues, IntegerConstants) {
  EXPECT_EQ(Single::from_int(0).bits(), 0u);
  EXPECT_EQ(Single::from_int(20000).to_double(), 20000.0);
  EXPECT_EQ(Single::from_int(-340).to_double(), -340.0);
  EXPECT_EQ(Single::from_int(16777217).to_double(), 16777216.0);  // ties to even
  EXPECT_EQ(Single::from_int(16777219).to_double(), 16777220.0);
  EXPECT_EQ(Single::from_int(INT32_MIN).bits(), 0xCF000000u);
  EXPECT_EQ(Single::from_int(INT32_MAX).bits(), 0x4F000000u);  // rounds up to 2^31
  EXPECT_EQ(Single::from_float(3.14159f).bits(), 0x40490FD0u);
  EXPECT_EQ(Single::from_float(1e-40f).bits(), 0u);  // a subnormal constant reads as +0
  EXPECT_EQ(error_of([] { Single::from_float(bits(kPlusInfinity).to_float()); }), 6);
}

}  // namespace
}  // namespace drops
