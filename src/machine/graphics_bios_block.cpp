// SPDX-License-Identifier: MIT
// Block read (ABh) and block write (ACh): rows of pixels as a 4-byte header (width in
// pixels, height; little-endian words) and, per row, one segment of ceil(width / 8) bytes
// per colour bit, leftmost pixel in the most significant bit.
#include <algorithm>
#include <array>

#include "machine/graphics_bios.h"
#include "machine/machine.h"

namespace drops::machine {

namespace {

constexpr std::size_t kBlockHeaderBytes = 4;

// 8 bits starting `bit_offset` bits into a row of bytes; bits outside the row read 0.
std::uint8_t bits_at(const std::uint8_t* row, int row_bytes, int bit_offset) {
  if (bit_offset >= 0 && bit_offset + 16 <= row_bytes * 8) {
    const int byte = bit_offset / 8;
    return static_cast<std::uint8_t>(((row[byte] << 8) | row[byte + 1]) >> (8 - bit_offset % 8));
  }
  const int byte = bit_offset >= 0 ? bit_offset / 8 : -((7 - bit_offset) / 8);
  const int shift = bit_offset - byte * 8;  // 0..7
  auto at = [&](int index) -> unsigned { return index >= 0 && index < row_bytes ? row[index] : 0; };
  return static_cast<std::uint8_t>((((at(byte) << 8) | at(byte + 1)) << shift) >> 8);
}

std::size_t block_bytes(std::size_t width, std::size_t height) {
  return kBlockHeaderBytes + kPlanes * ((width + 7) / 8) * height;
}

// Drawing modes of the block write: the new plane bits from the screen's and the block's.
using PlaneOperation = std::uint8_t (*)(std::uint8_t screen, std::uint8_t block);
constexpr std::array<PlaneOperation, 5> kDrawingModes{
    [](std::uint8_t, std::uint8_t block) { return block; },  // replace
    [](std::uint8_t, std::uint8_t block) {
      return static_cast<std::uint8_t>(~block);
    },                                                                                // complement
    [](std::uint8_t s, std::uint8_t b) { return static_cast<std::uint8_t>(s | b); },  // OR
    [](std::uint8_t s, std::uint8_t b) { return static_cast<std::uint8_t>(s & b); },  // AND
    [](std::uint8_t s, std::uint8_t b) { return static_cast<std::uint8_t>(s ^ b); },  // XOR
};

}  // namespace

void GraphicsBios::block_read(const BlockReadCall& call) {
  observe(call);
  machine_.charge(machine_.costs().bios_call);
  const int left = std::min(call.x1, call.x2), right = std::max(call.x1, call.x2);
  const int top = std::min(call.y1, call.y2), bottom = std::max(call.y1, call.y2);
  const auto width = static_cast<std::size_t>(right - left + 1);
  const auto height = static_cast<std::size_t>(bottom - top + 1);
  const std::size_t room = std::min<std::size_t>(call.buffer_length, call.buffer.size());
  // A header word cannot hold more than 65535; a block that does not fit is not read.
  if (width > 0xFFFF || block_bytes(width, height) > room) return;

  std::uint8_t* out = call.buffer.data();
  out[0] = static_cast<std::uint8_t>(width), out[1] = static_cast<std::uint8_t>(width >> 8);
  out[2] = static_cast<std::uint8_t>(height), out[3] = static_cast<std::uint8_t>(height >> 8);
  out += kBlockHeaderBytes;
  const int segment_bytes = static_cast<int>((width + 7) / 8);
  const auto last_byte_mask = static_cast<std::uint8_t>(0xFF << ((8 - width % 8) % 8));
  for (int y = top; y <= bottom; ++y) {
    const bool on_plane = y >= 0 && y < kScreenHeight;
    for (int plane = 0; plane < kPlanes; ++plane) {
      std::uint8_t* segment = out + plane * segment_bytes;
      // Without the fourth plane its segment is left as the caller had it.
      if (plane >= colour_planes()) continue;
      const std::uint8_t* row =
          &vram_.planes()[page_drawn_][plane][on_plane ? y * kPlaneBytesPerRow : 0];
      for (int column = 0; column < segment_bytes; ++column) {
        segment[column] = on_plane ? bits_at(row, kPlaneBytesPerRow, left + 8 * column) : 0;
      }
      segment[segment_bytes - 1] &= last_byte_mask;
    }
    out += kPlanes * segment_bytes;
    machine_.charge(static_cast<Cycles>(segment_bytes * colour_planes()) *
                    machine_.costs().block_byte);
  }
}

namespace {

// Applies one plane segment of a block row to a screen row, for the columns left..right
// (already cut to the view and the plane), the block starting at column `x`.
template <typename Operation>
void write_plane_row(std::uint8_t* row, const std::uint8_t* segment, int segment_bytes, int x,
                     int left, int right, Operation operation) {
  if (left == x && x >= 0) {
    // The block's first pixel is drawn: its bits move right by x mod 8, byte by byte.
    const int shift = x & 7;
    const int first_column = x / 8, last_column = right / 8;
    unsigned carry = 0;
    for (int column = first_column, k = 0; column <= last_column; ++column, ++k) {
      const unsigned next = k < segment_bytes ? segment[k] : 0;
      const auto block = static_cast<std::uint8_t>(((carry << 8) | next) >> shift);
      carry = next;
      auto mask = std::uint8_t{0xFF};
      if (column == first_column) mask &= static_cast<std::uint8_t>(0xFF >> shift);
      if (column == last_column) mask &= static_cast<std::uint8_t>(0xFF << (7 - (right & 7)));
      const std::uint8_t result = operation(row[column], block);
      row[column] = static_cast<std::uint8_t>((row[column] & ~mask) | (result & mask));
    }
    return;
  }
  for (int column = left / 8; column <= right / 8; ++column) {
    // The screen bits of this byte that the block covers.
    const int first = std::max(left, column * 8), last = std::min(right, column * 8 + 7);
    const auto mask = static_cast<std::uint8_t>((0xFF >> (first & 7)) & (0xFF << (7 - (last & 7))));
    const std::uint8_t block = bits_at(segment, segment_bytes, column * 8 - x);
    const std::uint8_t result = operation(row[column], block);
    row[column] = static_cast<std::uint8_t>((row[column] & ~mask) | (result & mask));
  }
}

// The bits of four screen bytes that a narrow segment drawn from x to right covers.
std::uint32_t narrow_mask(int x, int right) {
  const int drawn = right - x + 1;  // 1..24 pixels
  return (~std::uint32_t{0} << (32 - drawn)) >> (x & 7);
}

// Whether replace mode can write the block's plane rows as 32-bit merges: drawn from its
// first pixel, segments of at most three bytes whose pixels all land within four screen
// bytes. The drop's rows are all like this.
bool is_narrow_replace(std::uint8_t mode, int segment_bytes, int x, int left, int right) {
  return mode == 0 && left == x && x >= 0 && left <= right && segment_bytes <= 3 &&
         x / 8 + 4 <= kPlaneBytesPerRow;
}

}  // namespace

void GraphicsBios::draw_block_row(int x, int y, const std::uint8_t* segments, int segment_bytes,
                                  std::uint8_t mode, int left, int right) {
  if (y < view_.y1 || y > view_.y2 || left > right) return;
  if (replace_narrow_rows(x, y, segments, segment_bytes, mode, left, right, 1)) {
    return;
  }
  for (int plane = 0; plane < colour_planes(); ++plane) {
    const std::uint8_t* segment = segments + plane * segment_bytes;
    std::uint8_t* row = vram_.rows_to_write(page_drawn_, plane, y, y);
    if (mode == 0) {
      // Replace, the mode the program draws with, without the indirect call.
      write_plane_row(row, segment, segment_bytes, x, left, right,
                      [](std::uint8_t, std::uint8_t block) { return block; });
    } else {
      write_plane_row(row, segment, segment_bytes, x, left, right, kDrawingModes[mode]);
    }
  }
}

void GraphicsBios::block_write(const BlockWriteCall& call) {
  observe(call);
  // The call's entry is charged together with its first row.
  Cycles entry = machine_.costs().bios_call;
  const std::size_t room = std::min<std::size_t>(call.buffer_length, call.buffer.size());
  const std::uint8_t* in = call.buffer.data();
  const std::size_t width = room < kBlockHeaderBytes ? 0 : in[0] | in[1] << 8;
  const std::size_t height = room < kBlockHeaderBytes ? 0 : in[2] | in[3] << 8;
  if (width == 0 || height == 0 || block_bytes(width, height) > room) {
    machine_.charge(entry);
    return;
  }
  in += kBlockHeaderBytes;

  const std::uint8_t mode = call.drawing_mode < kDrawingModes.size() ? call.drawing_mode : 0;
  const int segment_bytes = static_cast<int>((width + 7) / 8);
  // The columns drawn: the block's, cut to the view.
  const int left = std::max<int>(call.x, view_.x1);
  const int right = std::min<int>(call.x + static_cast<int>(width) - 1, view_.x2);
  for (std::size_t row_index = 0; row_index < height; ++row_index, in += kPlanes * segment_bytes) {
    draw_block_row(call.x, call.y + static_cast<int>(row_index), in, segment_bytes, mode, left,
                   right);
    machine_.charge(entry + static_cast<Cycles>(segment_bytes * colour_planes()) *
                                machine_.costs().block_byte);
    entry = 0;
  }
}

int GraphicsBios::block_write_quiet_rows(const BlockWriteCall& call, const std::uint8_t* block_rows,
                                         int rows) {
  if (observer_ || rows <= 0) return 0;
  const std::size_t room = std::min<std::size_t>(call.buffer_length, call.buffer.size());
  if (room < kBlockHeaderBytes) return 0;
  const std::uint8_t* header = call.buffer.data();
  const std::size_t width = header[0] | header[1] << 8;
  const std::size_t height = header[2] | header[3] << 8;
  if (width == 0 || height != 1 || block_bytes(width, 1) > room) return 0;
  const int segment_bytes = static_cast<int>((width + 7) / 8);
  // Each row is a call of its own: its entry and its bytes.
  const Cycles row_cycles =
      machine_.costs().bios_call +
      static_cast<Cycles>(segment_bytes * colour_planes()) * machine_.costs().block_byte;
  // The rows whose charges end before the next event, and then the row in whose charge
  // it falls (if there is one among them), charged alone after them.
  const Cycles quiet = machine_.quiet_cycles();
  const int quiet_rows = quiet >= static_cast<Cycles>(rows) * row_cycles
                             ? rows
                             : static_cast<int>(whole_steps(quiet, row_cycles));
  const int drawn = std::min(quiet_rows + 1, rows);

  const std::uint8_t mode = call.drawing_mode < kDrawingModes.size() ? call.drawing_mode : 0;
  const int left = std::max<int>(call.x, view_.x1);
  const int right = std::min<int>(call.x + static_cast<int>(width) - 1, view_.x2);
  const int row_bytes = kPlanes * segment_bytes;
  if (!replace_narrow_rows(call.x, call.y, block_rows, segment_bytes, mode, left, right, drawn)) {
    for (int row = 0; row < drawn; ++row) {
      draw_block_row(call.x, call.y + row, block_rows + row * row_bytes, segment_bytes, mode, left,
                     right);
    }
  }
  if (quiet_rows > 0) machine_.charge(static_cast<Cycles>(quiet_rows) * row_cycles);
  if (drawn > quiet_rows) machine_.charge(row_cycles);
  return drawn;
}

bool GraphicsBios::replace_narrow_rows(int x, int y, const std::uint8_t* block_rows,
                                       int segment_bytes, std::uint8_t mode, int left, int right,
                                       int rows) {
  if (!is_narrow_replace(mode, segment_bytes, x, left, right) || y < view_.y1 ||
      y + rows - 1 > view_.y2) {
    return false;
  }
  vram_.replace_narrow_rows(page_drawn_, colour_planes(), x, narrow_mask(x, right), segment_bytes,
                            y, rows, block_rows);
  return true;
}

}  // namespace drops::machine
