// SPDX-License-Identifier: MIT
// Shift-JIS byte classes and the JIS code that text memory holds for a two-byte character.
#pragma once

#include <array>
#include <cstdint>

namespace drops::machine {

inline constexpr bool is_shift_jis_lead(std::uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

inline constexpr bool is_shift_jis_trail(std::uint8_t byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// The JIS code of a Shift-JIS pair: first JIS byte in the high byte, second in the low.
inline constexpr std::uint16_t shift_jis_to_jis(std::uint8_t lead, std::uint8_t trail) {
  const int adjust = lead >= 0xE0 ? 0xB0 : 0x70;
  int first = (lead - adjust) * 2;
  int second = 0;
  if (trail >= 0x9F) {
    second = trail - 0x7E;
  } else {
    first -= 1;
    second = trail - (trail >= 0x80 ? 0x20 : 0x1F);
  }
  return static_cast<std::uint16_t>((first << 8) | second);
}

// Bit 7 of a text cell's low byte: the cell holds the right half of a two-byte character.
inline constexpr std::uint16_t kRightHalfCell = 0x0080;

// The words of the left and right cells of a two-byte character: low byte the first JIS
// byte - 20h, high byte the second JIS byte.
inline constexpr std::array<std::uint16_t, 2> double_byte_cells(std::uint8_t lead,
                                                                std::uint8_t trail) {
  const std::uint16_t jis = shift_jis_to_jis(lead, trail);
  const auto left = static_cast<std::uint16_t>(((jis & 0xFF) << 8) | ((jis >> 8) - 0x20));
  return {left, static_cast<std::uint16_t>(left | kRightHalfCell)};
}

}  // namespace drops::machine
