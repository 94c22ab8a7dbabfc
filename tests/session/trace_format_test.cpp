// SPDX-License-Identifier: MIT
// The trace's number form made without std::to_chars (the web build's) against
// std::to_chars itself, so that both builds write the same trace.
#include "session/trace_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <string>

namespace drops::session {
namespace {

std::string to_chars_form(std::uint32_t bits) {
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof digits, std::bit_cast<float>(bits));
  return std::string(digits, result.ptr);
}

TEST(TraceFormat, PortableNumbersAreThoseOfToChars) {
  std::uint32_t state = 987654321;
  auto check = [](std::uint32_t bits) {
    const float value = std::bit_cast<float>(bits);
    if (std::isnan(value) || std::isinf(value)) return;
    ASSERT_EQ(format_real32_portable(bits), to_chars_form(bits)) << std::hex << bits;
  };
  // A spread over every exponent, then every value near the fixed/exponent turns.
  for (int i = 0; i < 300000; ++i) {
    state = state * 1664525u + 1013904223u;
    check(state);
  }
  for (const float turn : {1e-5f, 1e-4f, 1e-3f, 1.0f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f,
                           16777216.0f, 123456792.0f, 3.4028235e38f, 1.17549435e-38f}) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(turn);
    for (std::uint32_t near = bits - 200; near != bits + 200; ++near) {
      check(near);
      check(near | 0x80000000u);
    }
  }
  // Every power of two and its neighbours: the gap below a power of two is half the gap
  // above it, and the shortest form may lie on either side of the value.
  for (std::uint32_t field = 0; field < 255; ++field) {
    const std::uint32_t bits = field << 23;
    for (std::uint32_t near = bits == 0 ? 0 : bits - 2; near != bits + 3; ++near) {
      check(near);
      check(near | 0x80000000u);
    }
  }
  for (const std::uint32_t special : {0u, 0x80000000u, 1u, 0x7F7FFFFFu}) check(special);
  EXPECT_EQ(format_real32_portable(0x7FC00000u), "\"nan\"");
  EXPECT_EQ(format_real32_portable(0xFF800000u), "\"-inf\"");
}

}  // namespace
}  // namespace drops::session
