// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "machine/machine.h"
#include "machine/ports.h"
#include "machine/recording_host.h"
#include "machine/shift_jis.h"
#include "test_numbers.h"

namespace drops::machine {
namespace {

using testing::row_text;

TEST(TextDisplayTest, ModeByteDecidesTheRowsShown) {
  Machine twenty_five;
  EXPECT_EQ(twenty_five.text().read_mode(), 0x00);
  EXPECT_EQ(twenty_five.text().rows(), 25);

  Machine twenty(testing::with_text_lines(20));
  EXPECT_EQ(twenty.text().read_mode(), kModeTwentyLines);
  EXPECT_EQ(twenty.text().rows(), 20);
  twenty.text().set_mode(0x0C);
  EXPECT_EQ(twenty.text().rows(), 25);
  EXPECT_EQ(twenty.text().read_mode(), 0x0C);
}

TEST(TextDisplayTest, BiosCallsChargeOneBiosCall) {
  Machine machine;
  const Cycles before = machine.now();
  machine.text().read_mode();
  EXPECT_EQ(machine.now() - before, machine.costs().bios_call);
}

TEST(TextDisplayTest, CursorPositionInBytesReadsBackAsCellsThroughTheController) {
  Machine machine;
  // Row 24, column 7: DX = ((24 - 1) x 80 + 7 - 1) x 2.
  machine.text().set_cursor_position(((24 - 1) * 80 + 7 - 1) * 2);
  EXPECT_EQ(machine.text().cursor_cell(), text_cell(24, 7));

  write_port(machine, kPortTextCommand, kTextCommandCursorRead);
  std::uint32_t address = 0;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(read_port(machine, kPortTextStatus) & kTextStatusDataReady);
    address |= static_cast<std::uint32_t>(read_port(machine, kPortTextData)) << (8 * i);
  }
  EXPECT_EQ(address, static_cast<std::uint32_t>(text_cell(24, 7)));
  read_port(machine, kPortTextData);
  read_port(machine, kPortTextData);
  EXPECT_FALSE(read_port(machine, kPortTextStatus) & kTextStatusDataReady);
}

TEST(TextDisplayTest, CursorFormWithDisplayBitClearHidesAndFunction11hShows) {
  Machine machine;
  EXPECT_TRUE(machine.text().cursor_shown());
  write_port(machine, kPortTextCommand, kTextCommandCursorForm);
  write_port(machine, kPortTextParameter, 0x0F);
  EXPECT_TRUE(machine.text().cursor_shown());  // the form takes effect with its third byte
  write_port(machine, kPortTextParameter, 0x00);
  write_port(machine, kPortTextParameter, 0x78);
  EXPECT_FALSE(machine.text().cursor_shown());

  machine.text().cursor_display_on();
  EXPECT_TRUE(machine.text().cursor_shown());
  machine.text().cursor_display_off();
  EXPECT_FALSE(machine.text().cursor_shown());
}

TEST(TextDisplayTest, CursorWriteCommandMovesTheCursor) {
  Machine machine;
  const int cell = text_cell(21, 1);
  write_port(machine, kPortTextCommand, kTextCommandCursorWrite);
  write_port(machine, kPortTextParameter, static_cast<std::uint8_t>(cell & 0xFF));
  write_port(machine, kPortTextParameter, static_cast<std::uint8_t>(cell >> 8));
  write_port(machine, kPortTextParameter, 0);
  EXPECT_EQ(machine.text().cursor_cell(), cell);
}

TEST(TextDisplayTest, GraphicsDisplayOnAndOff) {
  Machine machine;
  machine.text().graphics_display_on();
  EXPECT_TRUE(machine.graphics().display_on());
  machine.text().set_graphics_mode(0xC0);
  machine.text().graphics_display_off();
  EXPECT_FALSE(machine.graphics().display_on());
  EXPECT_EQ(machine.text().graphics_mode(), 0xC0);
}

TEST(TextDisplayTest, ScrollMovesRowsUpAndBlanksTheLast) {
  Machine machine;
  TextDisplay& text = machine.text();
  for (int row = 1; row <= 25; ++row) {
    text.write_cell(text_cell(row, 1), static_cast<std::uint16_t>('A' + row - 1), 0x41);
  }
  text.scroll_up(1, 24, kWhiteAttribute);
  EXPECT_EQ(row_text(machine, 1, 1, 1), "B");
  EXPECT_EQ(row_text(machine, 23, 1, 1), "X");
  EXPECT_EQ(text.attribute(text_cell(23, 1)), 0x41);
  EXPECT_EQ(row_text(machine, 24), std::string(80, ' '));
  EXPECT_EQ(text.attribute(text_cell(24, 1)), kWhiteAttribute);
  EXPECT_EQ(row_text(machine, 25, 1, 1), "Y");  // outside the scrolled rows
}

TEST(ShiftJisTest, TwoByteCharactersAsTextMemoryHoldsThem) {
  struct Case {
    std::uint8_t lead, trail;
    std::uint16_t jis;
  };
  for (const Case& c :
       {Case{0x81, 0x40, 0x2121}, Case{0x88, 0x9F, 0x3021}, Case{0x89, 0xBD, 0x323F},
        Case{0xE0, 0x40, 0x5F21}, Case{0xEA, 0xA4, 0x7426}, Case{0x82, 0xA0, 0x2422}}) {
    EXPECT_EQ(shift_jis_to_jis(c.lead, c.trail), c.jis) << std::hex << int(c.lead) << int(c.trail);
  }
  // 何 (Shift-JIS 89BDh, JIS 323Fh): left cell 3F12h, right cell 3F92h.
  const auto cells = double_byte_cells(0x89, 0xBD);
  EXPECT_EQ(cells[0], 0x3F12);
  EXPECT_EQ(cells[1], 0x3F92);
}

// Clears skip the cells that already hold a white space: against a plain model of the
// cells, every write, clear and scroll leaves the same codes and attributes.
TEST(TextDisplayTest, WritesClearsAndScrollsLeaveTheCellsOfAPlainModel) {
  Machine machine;
  TextDisplay& text = machine.text();
  std::array<std::uint16_t, kTextCells> codes;
  std::array<std::uint8_t, kTextCells> attributes;
  codes.fill(kSpaceCode);
  attributes.fill(kWhiteAttribute);
  TestNumbers numbers(99);
  auto below = [&numbers](int limit) { return numbers.below(limit); };
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(::testing::Message() << "step " << step);
    const int first = below(kTextCells);
    const auto attribute = static_cast<std::uint8_t>(below(3) ? kWhiteAttribute : 0x41);
    switch (below(4)) {
      case 0: {
        const auto code = static_cast<std::uint16_t>(below(2) ? kSpaceCode : 0x41 + below(26));
        text.write_cell(first, code, attribute);
        codes[first] = code, attributes[first] = attribute;
        break;
      }
      case 1:
      case 2: {
        const int count = 1 + below(kTextCells - first);
        text.clear_cells(first, count, attribute);
        std::fill_n(codes.begin() + first, count, kSpaceCode);
        std::fill_n(attributes.begin() + first, count, attribute);
        break;
      }
      case 3: {
        const int last_row = 1 + below(25), first_row = 1 + below(last_row);
        text.scroll_up(first_row, last_row, attribute);
        for (int row = first_row; row < last_row; ++row) {
          for (int column = 1; column <= kTextColumns; ++column) {
            codes[text_cell(row, column)] = codes[text_cell(row + 1, column)];
            attributes[text_cell(row, column)] = attributes[text_cell(row + 1, column)];
          }
        }
        std::fill_n(codes.begin() + text_cell(last_row, 1), kTextColumns, kSpaceCode);
        std::fill_n(attributes.begin() + text_cell(last_row, 1), kTextColumns, attribute);
        break;
      }
    }
    ASSERT_EQ(text.codes(), codes);
    ASSERT_EQ(text.attributes(), attributes);
  }
}

}  // namespace
}  // namespace drops::machine
