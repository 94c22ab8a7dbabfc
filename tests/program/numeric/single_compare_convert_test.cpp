// SPDX-License-Identifier: MIT
// Comparison as real numbers and conversion to integers, with their errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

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

int error_of(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RuntimeError& error) {
    return error.number;
  }
  return 0;
}

struct CompareCase {
  const char* what;
  Single a, b;
  int result;  // -1, 0, 1, or the error number as 5
  bool error = false;
};

TEST(SingleCompare, OrdersAsRealNumbers) {
  const CompareCase cases[] = {
      {"+0 = -0", f(0), bits(0x80000000), 0},
      {"-0 = +0", bits(0x80000000), f(0), 0},
      {"subnormal = 0", bits(0x00000001), f(0), 0},
      {"-subnormal = subnormal", bits(0x80400000), bits(0x007FFFFF), 0},
      {"smallest normal > subnormal", bits(0x00800000), bits(0x007FFFFF), 1},
      {"-smallest normal < -0", bits(0x80800000), bits(0x80000000), -1},
      {"-1 < 1", f(-1), f(1), -1},
      {"-2 < -1", f(-2), f(-1), -1},
      {"-1 > -2", f(-1), f(-2), 1},
      {"340 = 340", f(340), f(340), 0},
      {"347.49634 > 340", f(347.496337890625f), f(340), 1},
      {"201 > 200", f(201), f(200), 1},
      {"last place counts", bits(0x3F800001), f(1), 1},
      {"0 < +infinity", f(0), bits(0x7F800000), -1},
      {"-0 > -infinity", bits(0x80000000), bits(0xFF800000), 1},
      {"subnormal against NaN: its sign decides", bits(0x00000010), bits(0x7FC00000), -1},
      {"0 against a negative NaN", f(0), bits(0xFFC00000), 1},
      {"+infinity as a", bits(0x7F800000), f(0), 5, true},
      {"NaN as a", bits(0x7FC00000), f(1), 5, true},
      {"-infinity as a against itself", bits(0xFF800000), bits(0xFF800000), 5, true},
      {"nonzero a against infinity", f(1), bits(0x7F800000), 5, true},
      {"nonzero a against NaN", f(-1), bits(0x7FC00000), 5, true},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.error) {
      EXPECT_EQ(error_of([&] { compare(c.a, c.b); }), c.result);
    } else {
      EXPECT_EQ(compare(c.a, c.b), c.result);
    }
  }
}

struct ConvertCase {
  Single value;
  std::int64_t result;  // ignored when out of range
  bool fits_int16, fits_int32;
};

TEST(SingleConvert, NearestTiesToEvenAndRangeErrors) {
  const ConvertCase cases[] = {
      {f(0), 0, true, true},
      {bits(0x80000000), 0, true, true},
      {bits(0x00000001), 0, true, true},  // subnormal
      {f(0.5f), 0, true, true},
      {f(0.49999997f), 0, true, true},
      {f(0.50000006f), 1, true, true},
      {f(1.5f), 2, true, true},
      {f(2.5f), 2, true, true},
      {f(-0.5f), 0, true, true},
      {f(-1.5f), -2, true, true},
      {f(-2.5f), -2, true, true},
      {f(37.5f), 38, true, true},
      {f(4999.5f), 5000, true, true},
      {f(26.072859764099121f), 26, true, true},
      {f(1e-30f), 0, true, true},
      {f(8388607.5f), 8388608, false, true},
      {f(16777216), 16777216, false, true},
      {f(32767.4f), 32767, true, true},
      {f(32767.5f), 32768, false, true},
      {f(-32768.5f), -32768, true, true},
      {f(-32768.51f), -32769, false, true},
      {f(2147483520.0f), 2147483520, false, true},  // largest Single below 2^31
      {f(-2147483648.0f), -2147483648LL, false, true},
      {f(2147483648.0f), 0, false, false},
      {f(-2147483904.0f), 0, false, false},
      {f(1e30f), 0, false, false},
      {bits(0x7F800000), 0, false, false},
      {bits(0xFFC00000), 0, false, false},
  };
  for (const ConvertCase& c : cases) {
    SCOPED_TRACE(c.value.to_double());
    if (c.fits_int16) {
      EXPECT_EQ(single_to_int16(c.value), c.result);
    } else {
      EXPECT_EQ(error_of([&] { single_to_int16(c.value); }), 6);
    }
    if (c.fits_int32) {
      EXPECT_EQ(single_to_int32(c.value), c.result);
    } else {
      EXPECT_EQ(error_of([&] { single_to_int32(c.value); }), 6);
    }
  }
}

}  // namespace
}  // namespace drops
