// SPDX-License-Identifier: MIT
// Image blocks: a rectangle of the graphics plane captured into an array of 16-bit words
// and drawn back anywhere. Format from the start element: width in pixels, height (16-bit
// little-endian words), then per row four plane segments of ceil(width / 8) bytes.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "program/screen/graphics_plane.h"

namespace drops::screen {

static_assert(std::endian::native == std::endian::little, "image arrays are read as bytes");

// The program's image array: 1001 words, indices 0 to 1000, all zero at start. Word i
// holds bytes 2i (low) and 2i + 1 (high).
struct ImageArray {
  static constexpr int kWords = 1001;
  static constexpr int kBytes = 2 * kWords;  // 2002

  std::array<std::uint16_t, kWords> words{};

  std::uint8_t byte(int offset) const {
    return static_cast<std::uint8_t>(words[offset / 2] >> (offset % 2 * 8));
  }
  void set_byte(int offset, std::uint8_t value) {
    const int shift = offset % 2 * 8;
    std::uint16_t& word = words[offset / 2];
    word = static_cast<std::uint16_t>((word & ~(0xFF << shift)) | (value << shift));
  }
  std::uint16_t word_at(int offset) const {  // little-endian, at any byte offset
    return static_cast<std::uint16_t>(byte(offset) | byte(offset + 1) << 8);
  }
  // The array as its 2002 bytes in memory order (byte 2i is the low byte of word i on
  // the little-endian hosts the core runs on).
  const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(words.data()); }
};

// Bytes of a block of width x height pixels: 4 + 4 x ceil(width / 8) x height.
constexpr std::int64_t image_block_bytes(std::int64_t width, std::int64_t height) {
  return 4 + 4 * ((width + 7) / 8) * height;
}

// Captures the rectangle between the first and the second point into `array` from
// `element`. RuntimeError{9} for an element outside the array, RuntimeError{5} when the
// block does not fit in what remains; the array is untouched then. Pixels off the plane
// are stored as colour 0.
void get_block(GraphicsPlane& plane, ImageArray& array, std::int32_t element);

// Draws the block stored at `element` with its top-left corner at the first point.
// Action codes: 0 OR, 1 AND, 2 complement, 3 replace, 4 XOR, any other replace.
// RuntimeError{5} when the block would pass the viewport's right or bottom edge, lies at
// a negative x or y, has width or height 0, or describes more bytes than the array holds;
// RuntimeError{9} for an element outside the array. Nothing is drawn then.
void put_block(GraphicsPlane& plane, const ImageArray& array, std::int32_t element,
               std::int16_t action);

}  // namespace drops::screen
