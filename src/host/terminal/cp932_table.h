// SPDX-License-Identifier: MIT
// Microsoft's Shift-JIS (CP932) in both directions, generated at build time from glibc's
// character map (cmake/cp932.cmake, tools/cp932_converter.cpp), so that every build
// converts the console's text the same way whatever its C library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drops::host::cp932 {

// kSingleByte[b]: the character of byte b alone, or one of these two.
inline constexpr std::uint16_t kLeadByte = 0xFFFF;  // the first of two bytes
inline constexpr std::uint16_t kNoCharacter = 0xFFFE;
extern const std::uint16_t kSingleByte[256];

// The character of lead byte L (81h to FCh) and second byte T at (L - 81h) * 256 + T, or 0
// where that pair is no character.
inline constexpr std::size_t kDoubleByteCount = (0xFD - 0x81) * 256;
extern const std::uint16_t kDoubleByte[kDoubleByteCount];

// What each character is written as (one byte below 100h, else lead byte * 256 + second),
// sorted by character. Every character CP932 has is in the Basic Multilingual Plane, so a
// code takes 16 bits (an entry 4 bytes, not 8 with padding).
struct Written {
  std::uint16_t code;
  std::uint16_t bytes;
};
extern const Written kFromUnicode[];
extern const std::size_t kFromUnicodeCount;

}  // namespace drops::host::cp932
