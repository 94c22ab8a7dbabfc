// SPDX-License-Identifier: MIT
#include "machine/text_overlay.h"

#include <gtest/gtest.h>

#include <bit>

#include "machine/font.h"
#include "machine/machine.h"

namespace drops::machine {
namespace {

constexpr std::uint8_t kGraphicsColour = 3;
constexpr std::uint8_t kWhite = kTextColourBase + 7;

Frame graphics_frame() {
  Frame frame;
  std::fill(frame.pixels.begin(), frame.pixels.end(), kGraphicsColour);
  return frame;
}

// The glyph as drawn in the 8 x 16 cell at (row, column), counted from 0: a bit for every
// pixel of `colour`; fails if a pixel shows anything but that colour or the graphics.
std::array<std::uint8_t, kGlyphRows> drawn_cell(const Frame& frame, int row, int column,
                                                std::uint8_t colour) {
  std::array<std::uint8_t, kGlyphRows> rows{};
  for (int y = 0; y < kGlyphRows; ++y) {
    for (int x = 0; x < 8; ++x) {
      const std::uint8_t pixel = frame.at(column * 8 + x, row * 16 + y);
      if (pixel == colour)
        rows[y] |= static_cast<std::uint8_t>(0x80 >> x);
      else
        EXPECT_EQ(pixel, kGraphicsColour) << "cell " << row << "," << column;
    }
  }
  return rows;
}

int pixels_of(const Frame& frame, std::uint8_t colour) {
  return static_cast<int>(std::count(frame.pixels.begin(), frame.pixels.end(), colour));
}

TEST(Font, HasTheShapesOfThePc98CharacterSet) {
  const auto blank = [](const std::uint8_t* glyph) {
    return std::all_of(glyph, glyph + kGlyphRows, [](std::uint8_t row) { return row == 0; });
  };
  for (int code = 0x21; code <= 0x7E; ++code) EXPECT_FALSE(blank(ank_glyph(code))) << code;
  for (int code = 0xA1; code <= 0xDF; ++code) EXPECT_FALSE(blank(ank_glyph(code))) << code;
  for (int code : {0x00, 0x1F, 0x20, 0x7F, 0x80, 0xA0, 0xE0, 0xFF}) {
    EXPECT_TRUE(blank(ank_glyph(code))) << code;
  }
  // 5Ch is the yen sign, symmetric left to right in the glyph's seven columns, where a
  // backslash could not be.
  const auto mirrored = [](std::uint8_t row) {
    std::uint8_t mirror = 0;
    for (int x = 0; x < 7; ++x) {
      if (row & (0x80 >> x)) mirror |= static_cast<std::uint8_t>(0x80 >> (6 - x));
    }
    return mirror;
  };
  const std::uint8_t* yen = ank_glyph(0x5C);
  for (int y = 0; y < kGlyphRows; ++y) EXPECT_EQ(mirrored(yen[y]), yen[y]) << y;
  EXPECT_NE(std::vector(yen, yen + kGlyphRows),
            std::vector(ank_glyph('/'), ank_glyph('/') + kGlyphRows));
  // Kanji by JIS code: 何 is 323Fh; codes off the grid are blank.
  const std::uint16_t* kanji = kanji_glyph(0x323F);
  EXPECT_TRUE(std::any_of(kanji, kanji + kGlyphRows, [](std::uint16_t row) { return row; }));
  EXPECT_EQ(kanji_glyph(0x2020), kBlankKanjiGlyph);
  EXPECT_EQ(kanji_glyph(0x7F21), kBlankKanjiGlyph);
}

TEST(TextOverlay, SpacesShowTheGraphics) {
  Machine machine;
  Frame frame = graphics_frame();
  compose_text(machine, frame);
  EXPECT_EQ(pixels_of(frame, kGraphicsColour), kScreenWidth * kScreenHeight);
}

TEST(TextOverlay, GlyphStrokesInTheAttributeColourOverTheGraphics) {
  Machine machine;
  machine.text().write_cell(24 * 80 + 0, 'P', kWhiteAttribute);  // row 25, column 1
  machine.text().write_cell(3 * 80 + 79, 'A', 0x41);             // red: G R B = 0 1 0
  Frame frame = graphics_frame();
  compose_text(machine, frame);

  const auto expected = [](std::uint8_t code) {
    std::array<std::uint8_t, kGlyphRows> rows{};
    std::copy_n(ank_glyph(code), kGlyphRows, rows.begin());
    return rows;
  };
  EXPECT_EQ(drawn_cell(frame, 24, 0, kWhite), expected('P'));
  EXPECT_EQ(drawn_cell(frame, 3, 79, kTextColourBase + 2), expected('A'));
  int strokes = 0;
  for (std::uint8_t code : {'P', 'A'}) {
    for (int y = 0; y < kGlyphRows; ++y) strokes += std::popcount(ank_glyph(code)[y]);
  }
  EXPECT_EQ(pixels_of(frame, kGraphicsColour), kScreenWidth * kScreenHeight - strokes);

  // The display's text colours: index 16 + GRB.
  Frame shown;
  machine.display().compose(shown);
  EXPECT_EQ(shown.palette[kWhite], (Rgb{255, 255, 255}));
  EXPECT_EQ(shown.palette[kTextColourBase + 2], (Rgb{255, 0, 0}));
}

TEST(TextOverlay, SecretCellsShowNothingAndReversedCellsTheGroundInColour) {
  Machine machine;
  machine.text().write_cell(0, 'A', kWhiteAttribute & ~kAttributeVisible);
  machine.text().write_cell(1, ' ', kWhiteAttribute | kAttributeReverse);
  machine.text().write_cell(2, 'A', kWhiteAttribute | kAttributeUnderline);
  Frame frame = graphics_frame();
  compose_text(machine, frame);
  EXPECT_EQ(drawn_cell(frame, 0, 0, kWhite), (std::array<std::uint8_t, kGlyphRows>{}));
  std::array<std::uint8_t, kGlyphRows> solid;
  solid.fill(0xFF);
  EXPECT_EQ(drawn_cell(frame, 0, 1, kWhite), solid);
  EXPECT_EQ(drawn_cell(frame, 0, 2, kWhite)[kGlyphRows - 1], 0xFF);
}

TEST(TextOverlay, TwoByteCharacterSpansTwoCells) {
  // 何: JIS 323Fh; both cells hold 3Fh x 100h + (32h - 20h), the right one with bit 7 set.
  Machine machine;
  machine.text().write_cell(10, 0x3F12, kWhiteAttribute);
  machine.text().write_cell(11, 0x3F92, kWhiteAttribute);
  Frame frame = graphics_frame();
  compose_text(machine, frame);
  const auto left = drawn_cell(frame, 0, 10, kWhite);
  const auto right = drawn_cell(frame, 0, 11, kWhite);
  const std::uint16_t* glyph = kanji_glyph(0x323F);
  for (int y = 0; y < kGlyphRows; ++y) {
    EXPECT_EQ((left[y] << 8) | right[y], glyph[y]) << y;
  }
}

TEST(TextOverlay, TwentyLineRowsAreTwentyPixelsHigh) {
  Machine machine;
  machine.text().set_mode(kModeTwentyLines);
  ASSERT_EQ(machine.text().rows(), 20);
  machine.text().write_cell(19 * 80, ' ', kWhiteAttribute | kAttributeReverse);  // row 20
  Frame frame = graphics_frame();
  compose_text(machine, frame);
  for (int y = 0; y < kScreenHeight; ++y) {
    EXPECT_EQ(frame.at(0, y), y >= 380 ? kWhite : kGraphicsColour) << y;
  }
}

}  // namespace
}  // namespace drops::machine
