// SPDX-License-Identifier: MIT
// One scanned-out picture of the display: 640 x 400 colour indices and the colours they show,
// and what changed in it since the display's frame before.
#pragma once

#include <array>
#include <bit>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <vector>

#include "machine/graphics_bios.h"

namespace drops::machine {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Indices 0 to 15 are the graphics colours through the palette; 16 to 23 are the eight
// digital text colours (index 16 + GRB bits of the attribute).
inline constexpr int kTextColourBase = 16;
inline constexpr int kFrameColours = 24;

// A set of the screen's rows (0 at the top).
using FrameRows = std::bitset<kScreenHeight>;

// Which display composed a frame, and which of its frames it is: a display numbers the
// frames it composes from 1. Display 0 stands for a frame composed on its own, related to
// no other.
struct FrameStamp {
  std::uint64_t display = 0;
  std::uint64_t number = 0;
  bool operator==(const FrameStamp&) const = default;
};

// What changed in a frame. Rows and colours not marked are the same as in the display's
// frame before; a marked row may still be the same (it changed and changed back). A
// display's first frame, and every frame of display 0, is all changed.
// Pixels first..end - 1 of a row.
struct PixelSpan {
  std::uint16_t first = 0, end = kScreenWidth;
};

struct FrameChanges {
  FrameStamp stamp;
  FrameRows rows = FrameRows{}.set();  // since the display's frame before
  // For each row in `rows`, the pixels that differ from the display's frame before: the
  // tightest span where the display composed the frame after another, else the whole row.
  std::array<PixelSpan, kScreenHeight> columns{};
  bool palette = true;
  // The number of the frame in which each row, and the colours, last changed: so a consumer
  // that takes only some frames knows what changed since the one it took before.
  std::array<std::uint64_t, kScreenHeight> row_changed_in{};
  std::uint64_t palette_changed_in = 0;
};

struct Frame {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kScreenWidth * kScreenHeight);
  std::array<Rgb, kFrameColours> palette{};
  FrameChanges changes;

  std::uint8_t at(int x, int y) const { return pixels[y * kScreenWidth + x]; }
  Rgb rgb(int x, int y) const { return palette[at(x, y)]; }
  const std::uint8_t* row(int y) const {
    return &pixels[static_cast<std::size_t>(y) * kScreenWidth];
  }
  std::uint8_t* row(int y) { return &pixels[static_cast<std::size_t>(y) * kScreenWidth]; }

  // Whether this frame is a later frame of the same display as the one `earlier` stamps.
  bool follows(const FrameStamp& earlier) const {
    return changes.stamp.display != 0 && earlier.display == changes.stamp.display &&
           earlier.number != 0 && earlier.number <= changes.stamp.number;
  }
  // The rows that may differ from the frame `earlier` stamps: all of them unless this is a
  // later frame of the same display.
  FrameRows rows_changed_since(const FrameStamp& earlier) const {
    if (!follows(earlier)) return FrameRows{}.set();
    if (earlier.number + 1 == changes.stamp.number) return changes.rows;
    // Gathered a 64-row word at a time: setting the set's rows one by one costs more than
    // comparing them.
    FrameRows rows;
    for (int base = 0; base < kScreenHeight; base += 64) {
      std::uint64_t word = 0;
      for (int bit = 0; bit < 64 && base + bit < kScreenHeight; ++bit) {
        word |= std::uint64_t{changes.row_changed_in[base + bit] > earlier.number} << bit;
      }
      rows |= FrameRows{word} << base;
    }
    return rows;
  }
  bool palette_changed_since(const FrameStamp& earlier) const {
    return !follows(earlier) || changes.palette_changed_in > earlier.number;
  }
};

// Makes `copy`, a whole copy of an earlier frame (or any frame), a copy of `frame`: only
// the rows that changed since the earlier one are copied.
inline void copy_changed_rows(const Frame& frame, Frame& copy) {
  if (&frame == &copy) return;
  if (frame.follows(copy.changes.stamp) &&
      copy.changes.stamp.number + 1 == frame.changes.stamp.number) {
    // The display's next frame: only the pixels it says differ, and what it says of those
    // rows (the rest of what it says is as the frame before said it).
    FrameChanges& changes = copy.changes;
    for_each_row(frame.changes.rows, [&](int y) {
      const PixelSpan span = frame.changes.columns[y];
      std::memcpy(copy.row(y) + span.first, frame.row(y) + span.first, span.end - span.first);
      changes.columns[y] = span;
      changes.row_changed_in[y] = frame.changes.row_changed_in[y];
    });
    changes.stamp = frame.changes.stamp;
    changes.rows = frame.changes.rows;
    changes.palette = frame.changes.palette;
    changes.palette_changed_in = frame.changes.palette_changed_in;
    copy.palette = frame.palette;
    return;
  }
  const FrameRows rows = frame.rows_changed_since(copy.changes.stamp);
  if (rows.all()) {
    copy.pixels = frame.pixels;
  } else {
    for_each_row(rows, [&](int y) { std::memcpy(copy.row(y), frame.row(y), kScreenWidth); });
  }
  copy.palette = frame.palette;
  copy.changes = frame.changes;
}

// Where two rows of kScreenWidth colour indices differ, eight bytes at a time (the rows
// are compared as little-endian words: the low byte is the leftmost pixel).
static_assert(std::endian::native == std::endian::little,
              "rows are compared as little-endian words");
// The first x below `end` at which the rows differ, or `end`.
inline int first_difference(const std::uint8_t* a, const std::uint8_t* b, int end) {
  int x = 0;
  for (; x + 8 <= end; x += 8) {
    std::uint64_t wa, wb;
    std::memcpy(&wa, a + x, 8);
    std::memcpy(&wb, b + x, 8);
    if (wa != wb) return x + std::countr_zero(wa ^ wb) / 8;
  }
  while (x < end && a[x] == b[x]) ++x;
  return x;
}
// The last x above `start` and below `end` at which the rows differ, or `start`.
inline int last_difference(const std::uint8_t* a, const std::uint8_t* b, int start,
                           int end = kScreenWidth) {
  int x = end;  // one past the bytes still to look at
  for (; x - 8 > start; x -= 8) {
    std::uint64_t wa, wb;
    std::memcpy(&wa, a + x - 8, 8);
    std::memcpy(&wb, b + x - 8, 8);
    if (wa != wb) return x - 1 - std::countl_zero(wa ^ wb) / 8;
  }
  for (--x; x > start && a[x] == b[x]; --x) {
  }
  return x;
}

}  // namespace drops::machine
