// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "machine/machine.h"
#include "machine/recording_host.h"
#include "program/numeric/runtime_error.h"
#include "program/screen/screen.h"
#include "program/screen/text_plane.h"

namespace drops::screen {
namespace {

using machine::text_cell;
using machine::testing::row_text;
using std::nullopt;

struct LocateCase {
  int rows;
  bool labels;
  std::optional<int> row, column, visible, start, stop;
  bool accepted;
};

TEST(LocateCursorTest, AcceptsAndRefusesPositionsAndCursorArguments) {
  const LocateCase cases[] = {
      {25, false, 25, 1, nullopt, nullopt, nullopt, true},
      {20, false, 25, 1, nullopt, nullopt, nullopt, false},
      {20, false, 20, 1, nullopt, nullopt, nullopt, true},
      {25, true, 25, 1, nullopt, nullopt, nullopt, false},
      {25, true, 24, 80, nullopt, nullopt, nullopt, true},
      {25, false, 0, 1, nullopt, nullopt, nullopt, false},
      {25, false, 26, 1, nullopt, nullopt, nullopt, false},
      {25, false, 1, 0, nullopt, nullopt, nullopt, false},
      {25, false, 1, 81, nullopt, nullopt, nullopt, false},
      {25, false, -1, 1, nullopt, nullopt, nullopt, false},
      {25, false, 4096, 1, nullopt, nullopt, nullopt, false},
      {25, false, nullopt, 5, nullopt, nullopt, nullopt, true},
      {25, false, 1, 1, 1, 0, 15, true},
      {25, false, 1, 1, 2, nullopt, nullopt, false},
      {25, false, 1, 1, nullopt, 16, nullopt, false},
      {25, false, 1, 1, nullopt, nullopt, 3, false},
      {25, false, 1, 1, nullopt, 3, -1, false},
      {25, false, nullopt, nullopt, 4096, nullopt, nullopt, false},
  };
  for (const LocateCase& c : cases) {
    machine::Machine machine;
    Screen screen(machine);
    screen.text().set_geometry(c.rows);
    screen.text().set_soft_key_labels(c.labels);
    screen.text().set_cursor(3, 4);
    const std::string label = ::testing::PrintToString(c.row) + "," +
                              ::testing::PrintToString(c.column) + " rows " +
                              std::to_string(c.rows);
    if (c.accepted) {
      locate_cursor(screen, c.row, c.column, c.visible, c.start, c.stop);
      EXPECT_EQ(screen.text().cursor_row(), c.row.value_or(3)) << label;
      EXPECT_EQ(screen.text().cursor_column(), c.column.value_or(4)) << label;
    } else {
      try {
        locate_cursor(screen, c.row, c.column, c.visible, c.start, c.stop);
        ADD_FAILURE() << "accepted " << label;
      } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number, 5) << label;
        EXPECT_EQ(screen.text().cursor_row(), 3) << label;  // nothing moved
      }
    }
  }
}

TEST(PrintTextTest, ThePromptOnRowTwentyFiveScrollsTheWindowAndLeavesTheCursorOnRow24) {
  machine::Machine machine;
  Screen screen(machine);
  screen.text().set_geometry(25);
  machine.text().write_cell(text_cell(2, 1), 'M', 0x41);
  machine.text().write_cell(text_cell(24, 3), 'L', machine::kWhiteAttribute);

  locate_cursor(screen, 25, 1);
  print_text(screen, ByteString("PRESS [ESC] TO EXIT"));

  EXPECT_EQ(row_text(machine, 25), "PRESS [ESC] TO EXIT" + std::string(61, ' '));
  for (int column = 1; column <= 19; ++column) {
    EXPECT_EQ(machine.text().attribute(text_cell(25, column)), machine::kWhiteAttribute);
  }
  EXPECT_EQ(row_text(machine, 1, 1, 1), "M");  // row 2 moved up
  EXPECT_EQ(machine.text().attribute(text_cell(1, 1)), 0x41);
  EXPECT_EQ(row_text(machine, 23, 3, 3), "L");
  EXPECT_EQ(row_text(machine, 24), std::string(80, ' '));
  EXPECT_EQ(screen.text().cursor_row(), 24);
  EXPECT_EQ(screen.text().cursor_column(), 1);
  EXPECT_EQ(machine.text().cursor_cell(), text_cell(24, 1));
  EXPECT_FALSE(machine.text().cursor_shown());
}

TEST(PrintTextTest, ClearScreenBlanksThePromptRow) {
  machine::Machine machine;
  Screen screen(machine);
  screen.text().set_geometry(25);
  locate_cursor(screen, 25, 1);
  print_text(screen, ByteString("PRESS [ESC] TO EXIT"));
  clear_screen(screen, -1);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(row_text(machine, row), std::string(80, ' '));
  EXPECT_EQ(screen.text().cursor_row(), 1);
  EXPECT_EQ(screen.text().cursor_column(), 1);
}

TEST(PrintTextTest, InsideTheWindowTheCursorMovesDownWithoutScrolling) {
  machine::Machine machine;
  Screen screen(machine);
  screen.text().set_geometry(25);
  machine.text().write_cell(text_cell(1, 1), 'T', machine::kWhiteAttribute);
  locate_cursor(screen, 10, 5);
  print_text(screen, ByteString("abc"));
  EXPECT_EQ(row_text(machine, 10, 5, 7), "abc");
  EXPECT_EQ(row_text(machine, 1, 1, 1), "T");
  EXPECT_EQ(screen.text().cursor_row(), 11);
  EXPECT_EQ(screen.text().cursor_column(), 1);
}

TEST(PrintTextTest, LongTextWrapsAndTwoByteCharactersStayWhole) {
  machine::Machine machine;
  Screen screen(machine);
  screen.text().set_geometry(25);
  locate_cursor(screen, 5, 78);
  print_text(screen, ByteString("xy\x89\xBDz"));
  EXPECT_EQ(row_text(machine, 5, 78, 80), "xy ");
  EXPECT_EQ(machine.text().code(text_cell(6, 1)), 0x3F12);
  EXPECT_EQ(machine.text().code(text_cell(6, 2)), 0x3F92);
  EXPECT_EQ(row_text(machine, 6, 3, 3), "z");
  EXPECT_EQ(screen.text().cursor_row(), 7);

  // Exactly 80 characters end one line, not two.
  locate_cursor(screen, 8, 1);
  print_text(screen, ByteString(std::string(80, 'w')));
  EXPECT_EQ(screen.text().cursor_row(), 9);
}

TEST(PrintTextTest, TwentyRowPlaneScrollsRowsOneToNineteen) {
  machine::Machine machine(machine::testing::with_text_lines(20));
  Screen screen(machine);
  screen.text().set_geometry(20);
  machine.text().write_cell(text_cell(20, 1), 'K', machine::kWhiteAttribute);
  locate_cursor(screen, 19, 1);
  print_text(screen, ByteString("p"));
  EXPECT_EQ(row_text(machine, 18, 1, 1), "p");
  EXPECT_EQ(row_text(machine, 20, 1, 1), "K");
  EXPECT_EQ(screen.text().cursor_row(), 19);
}

}  // namespace
}  // namespace drops::screen
