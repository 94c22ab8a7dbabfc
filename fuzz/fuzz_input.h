// SPDX-License-Identifier: MIT
// The fuzzer's bytes read as the arguments of a run: integers, Singles, coordinates and
// short strings, with the values that matter (the plane's edges, ties, specials) more
// likely than a uniform draw would make them. Reading past the end gives zeros, so every
// input is a whole run.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "program/numeric/single.h"

namespace drops::fuzz {

class FuzzInput {
 public:
  explicit FuzzInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool empty() const { return position_ >= bytes_.size(); }
  std::size_t remaining() const { return empty() ? 0 : bytes_.size() - position_; }

  std::uint8_t byte() { return empty() ? 0 : bytes_[position_++]; }
  bool flag() { return (byte() & 1) != 0; }
  std::uint16_t uint16() {
    const std::uint16_t low = byte();
    return static_cast<std::uint16_t>(low | byte() << 8);
  }
  std::int16_t int16() { return static_cast<std::int16_t>(uint16()); }
  std::uint32_t uint32() {
    const std::uint32_t low = uint16();
    return low | static_cast<std::uint32_t>(uint16()) << 16;
  }
  std::int32_t int32() { return static_cast<std::int32_t>(uint32()); }

  // Up to `count` bytes, fewer at the end of the input.
  std::span<const std::uint8_t> take(std::size_t count) {
    const std::size_t taken = std::min(count, remaining());
    const std::span<const std::uint8_t> part =
        bytes_.subspan(empty() ? bytes_.size() : position_, taken);
    position_ += taken;
    return part;
  }
  std::string text(std::size_t max_length) {
    const std::span<const std::uint8_t> part = take(byte() % (max_length + 1));
    return {part.begin(), part.end()};
  }

  // A coordinate: mostly on the plane or just beside it, sometimes any 16-bit value.
  std::int16_t coordinate() {
    const std::uint8_t kind = byte();
    if (kind < 192) return static_cast<std::int16_t>(uint16() % 720 - 40);
    if (kind < 224) return kEdges[kind % kEdges.size()];
    return int16();
  }

  // A Single: a coordinate, its half (a tie) or a quarter past it, a special value, or
  // any bit pattern.
  Single single() {
    const std::uint8_t kind = byte();
    if (kind < 128) {
      const std::int32_t whole = coordinate();
      const Single value = Single::from_int(whole);
      const std::uint8_t fraction = kind % 4;
      if (fraction == 0) return value;
      static constexpr std::array<std::uint32_t, 3> kFractions{0x3F000000u, 0x3E800000u,
                                                               0xBF000000u};  // .5 .25 -.5
      return add(value, Single::from_bits(kFractions[fraction - 1]));
    }
    if (kind < 192) return Single::from_bits(kSpecials[kind % kSpecials.size()]);
    return Single::from_bits(uint32());
  }

 private:
  static constexpr std::array<std::int16_t, 12> kEdges{0,   -1,  1,   639,    640,   399,
                                                       400, 320, 200, -32768, 32767, -2};
  static constexpr std::array<std::uint32_t, 16> kSpecials{
      0x00000000u,  // +0
      0x80000000u,  // -0
      0x00000001u,  // smallest subnormal
      0x007FFFFFu,  // largest subnormal
      0x7F800000u,  // +infinity
      0xFF800000u,  // -infinity
      0x7FC00000u,  // NaN
      0x4F32D05Eu,  // 3.0e9, beyond 32 bits
      0xCF000000u,  // -2^31, the edge of 32 bits
      0x4F000000u,  // 2^31, just beyond
      0x40C90FDBu,  // the Single nearest 2 pi
      0x40C90FDCu,  // the next one above
      0xC0C90FDBu,  // minus 2 pi
      0x46FFFF00u,  // 32767.5, a radius that rounds to 32768
      0x46FFFE00u,  // 32767
      0x7F7FFFFFu,  // the largest finite value
  };

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace drops::fuzz
