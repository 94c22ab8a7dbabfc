// SPDX-License-Identifier: MIT
#include "program/screen/image_block.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "machine/machine.h"
#include "program/numeric/runtime_error.h"

namespace drops::screen {

namespace {

constexpr int kPlaneSegments = 4;
constexpr int kWidestRowPixels = 640;  // what one row buffer holds
constexpr int kWidestSegmentBytes = kWidestRowPixels / 8;

// BIOS drawing mode by action code 0 to 4; any other code replaces, as 3 does.
constexpr std::array<std::uint8_t, 5> kDrawingModes{2, 3, 1, 0, 4};
constexpr std::uint8_t kReplaceMode = 0;

std::uint8_t drawing_mode(std::int16_t action) {
  return action >= 0 && action < static_cast<int>(kDrawingModes.size()) ? kDrawingModes[action]
                                                                        : kReplaceMode;
}

// Byte offset of the start element; RuntimeError{9} outside the array.
int element_offset(std::int32_t element) {
  if (element < 0 || element > ImageArray::kWords) throw RuntimeError{9};
  return 2 * element;
}

void put_word(std::span<std::uint8_t> bytes, int offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put_word(ImageArray& array, int offset, std::uint16_t value) {
  array.set_byte(offset, static_cast<std::uint8_t>(value));
  array.set_byte(offset + 1, static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

void get_block(GraphicsPlane& plane, ImageArray& array, std::int32_t element) {
  machine::Machine& machine = plane.machine();
  machine.charge(machine.costs().service_call);
  plane.begin_operation();
  const Point a = plane.take_first_point();
  const Point b = plane.take_second_point();
  const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  const int width = std::abs(b.x - a.x) + 1, height = std::abs(b.y - a.y) + 1;

  const int base = element_offset(element);
  if (image_block_bytes(width, height) > ImageArray::kBytes - base) throw RuntimeError{5};

  put_word(array, base, static_cast<std::uint16_t>(width));
  put_word(array, base + 2, static_cast<std::uint16_t>(height));
  machine.dos().set_vector(kBiosHookVector, kReturnAtOnceHandler);

  const int segment_bytes = (width + 7) / 8;
  const std::span<std::uint8_t> buffer = plane.block_row_buffer();
  for (int row = 0; row < height; ++row) {
    const int y = top + row;
    const int row_offset = base + 4 + row * kPlaneSegments * segment_bytes;
    // A row wider than the plane is read in pieces of 640 pixels, each starting on a byte
    // of the segments; pieces that miss the plane store colour 0 without a BIOS call.
    for (int piece_start = 0; piece_start < width; piece_start += kWidestRowPixels) {
      const int piece_left = left + piece_start;
      const int piece_width = std::min(kWidestRowPixels, width - piece_start);
      const int piece_bytes = (piece_width + 7) / 8;
      const int out = row_offset + piece_start / 8;
      const bool on_plane = y >= 0 && y < machine::kScreenHeight &&
                            piece_left < machine::kScreenWidth && piece_left + piece_width > 0;
      if (!plane.sixteen_colours() || !on_plane) std::fill(buffer.begin(), buffer.end(), 0);
      if (on_plane) {
        machine.graphics().block_read(
            {static_cast<std::int16_t>(piece_left), static_cast<std::int16_t>(y),
             static_cast<std::int16_t>(piece_left + piece_width - 1), static_cast<std::int16_t>(y),
             kBlockRowBufferOffset, kServiceDataSegment, kBlockRowBufferBytes, buffer});
      }
      for (int k = 0; k < kPlaneSegments; ++k) {
        for (int i = 0; i < piece_bytes; ++i) {
          array.set_byte(out + k * segment_bytes + i, buffer[4 + k * piece_bytes + i]);
        }
      }
    }
  }
}

void put_block(GraphicsPlane& plane, const ImageArray& array, std::int32_t element,
               std::int16_t action) {
  machine::Machine& machine = plane.machine();
  machine.charge(machine.costs().service_call);
  plane.begin_operation();
  const Point at = plane.take_first_point();

  const int base = element_offset(element);
  const int available = ImageArray::kBytes - base;
  if (available < 4) throw RuntimeError{5};
  const int width = array.word_at(base);
  const int height = array.word_at(base + 2);
  if (width == 0 || height == 0) throw RuntimeError{5};
  // In 16-bit unsigned arithmetic, as the registers hold them: a negative x or y wraps
  // past 32767 and so always lands beyond the viewport or overflows.
  const int right = static_cast<std::uint16_t>(at.x) + width - 1;
  const int bottom = static_cast<std::uint16_t>(at.y) + height - 1;
  const Viewport& view = plane.viewport();
  if (right > 0xFFFF || bottom > 0xFFFF || !view.contains(right, bottom)) throw RuntimeError{5};
  const int segment_bytes = (width + 7) / 8;
  if (image_block_bytes(width, height) > available || segment_bytes > kWidestSegmentBytes) {
    throw RuntimeError{5};
  }

  const std::uint8_t mode = drawing_mode(action);
  machine.dos().set_vector(kBiosHookVector, kReturnAtOnceHandler);
  const std::span<std::uint8_t> buffer = plane.block_row_buffer();
  put_word(buffer, 0, static_cast<std::uint16_t>(width));
  put_word(buffer, 2, 1);
  const std::size_t row_bytes = kPlaneSegments * segment_bytes;
  const std::uint8_t* rows = array.bytes() + base + 4;
  machine::BlockWriteCall call{.x = at.x,
                               .y = at.y,
                               .buffer_offset = kBlockRowBufferOffset,
                               .buffer_segment = kServiceDataSegment,
                               .buffer_length = kBlockRowBufferBytes,
                               .drawing_mode = mode,
                               .buffer = buffer};
  // One BIOS call per row through the row buffer; where nothing can tell, the rows up to
  // the next timed event all at once.
  machine::GraphicsBios& bios = machine.graphics();
  for (int row = 0; row < height;) {
    call.y = static_cast<std::int16_t>(at.y + row);
    const std::uint8_t* in = rows + row * row_bytes;
    const int drawn = bios.block_write_quiet_rows(call, in, height - row);
    if (drawn > 0) {
      row += drawn;
      continue;
    }
    std::memcpy(&buffer[4], in, row_bytes);
    bios.block_write(call);
    ++row;
  }
  // The buffer is left holding the last row, as after the calls one by one.
  std::memcpy(&buffer[4], rows + (height - 1) * row_bytes, row_bytes);
}

}  // namespace drops::screen
