// SPDX-License-Identifier: MIT
#include "machine/text_overlay.h"

#include "machine/font.h"
#include "machine/machine.h"

namespace drops::machine {

namespace {

constexpr int kCellWidth = 8;
constexpr std::uint16_t kSpaceCell = 0x20;
constexpr int kUnderlineRow = kGlyphRows - 1;

// Glyph row `row` of the character in a cell, leftmost pixel in bit 7.
std::uint8_t cell_glyph_row(std::uint16_t code, int row) {
  if ((code >> 8) == 0) return ank_glyph(static_cast<std::uint8_t>(code))[row];
  // A two-byte character: low byte = first JIS byte - 20h (bit 7 set in the right-hand
  // cell), high byte = second JIS byte.
  const bool right_half = code & 0x80;
  const auto jis = static_cast<std::uint16_t>((((code & 0x7F) + 0x20) << 8) | (code >> 8));
  const std::uint16_t bits = kanji_glyph(jis)[row];
  return static_cast<std::uint8_t>(right_half ? bits : bits >> 8);
}

}  // namespace

bool text_row_shows(const Machine& machine, int row) {
  const TextDisplay& text = machine.text();
  for (int cell = row * kTextColumns; cell < (row + 1) * kTextColumns; ++cell) {
    const std::uint8_t attribute = text.attribute(cell);
    if (!(attribute & kAttributeVisible)) continue;
    if (text.code(cell) != kSpaceCell || (attribute & (kAttributeReverse | kAttributeUnderline))) {
      return true;
    }
  }
  return false;
}

void compose_text_row(const Machine& machine, int y, std::uint8_t* line) {
  const TextDisplay& text = machine.text();
  const int row_height = kScreenHeight / text.rows();
  const int row = y / row_height, glyph_row = y % row_height;
  for (int column = 0; column < kTextColumns; ++column, line += kCellWidth) {
    const int cell = row * kTextColumns + column;
    const std::uint8_t attribute = text.attribute(cell);
    if (!(attribute & kAttributeVisible)) continue;
    const std::uint16_t code = text.code(cell);
    const bool reverse = attribute & kAttributeReverse;
    const bool underline = attribute & kAttributeUnderline;
    if (code == kSpaceCell && !reverse && !underline) continue;

    const auto colour =
        static_cast<std::uint8_t>(kTextColourBase + (attribute >> kAttributeColourShift));
    std::uint8_t bits = glyph_row < kGlyphRows ? cell_glyph_row(code, glyph_row) : 0;
    if (underline && glyph_row == kUnderlineRow) bits = 0xFF;
    if (reverse) bits = static_cast<std::uint8_t>(~bits);
    for (int x = 0; bits != 0; ++x, bits = static_cast<std::uint8_t>(bits << 1)) {
      if (bits & 0x80) line[x] = colour;
    }
  }
}

void compose_text(const Machine& machine, Frame& frame) {
  for (int y = 0; y < kScreenHeight; ++y) compose_text_row(machine, y, frame.row(y));
}

}  // namespace drops::machine
