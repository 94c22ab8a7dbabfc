// SPDX-License-Identifier: MIT
// The plane's set-up at start-up, the first operation, clear_screen and the end.
#include <gtest/gtest.h>

#include "program/numeric/runtime_error.h"
#include "program/screen/screen.h"
#include "screen_test_support.h"

namespace drops::screen {
namespace {

using testing::CallLog;
using testing::machine_config;
using Lines = std::vector<std::string>;

const Lines kProbe16 = {"AFh 0 0", "A6h 0 0 c15", "AFh 0 0", "A6h 0 0 c0"};
const Lines kFullReset = {"A2h 0 0 639 399 FF FF", "A1h 3 0 1 0", "A5h", "A1h 3 0 0 1", "A5h"};

Lines joined(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct SetUpCase {
  const char* name;
  bool sixteen_colours;
  bool keep_graphics;
  Lines expected;
};

TEST(GraphicsSetUp, CallSequenceForEachPlaneAndEnvironment) {
  const Lines head = {"A0h 1800:0000", "A1h 3 0 0 1", "A3h 0 FF FF FF 2"};
  const Lines tail = {"A1h 3 FF 0 1", "A2h 0 0 639 399 FF FF"};
  const SetUpCase cases[] = {
      {"16 colours", true, false,
       joined({head, kProbe16, {"A1h 3 FF 0 1", "A5h", "A3h 0 FF FF FF 2"}, kFullReset, tail})},
      {"8 colours", false, false,
       joined({head, kProbe16, {"A1h 3 FF 0 1", "A5h"}, kFullReset, tail})},
      {"16 colours, WZGRPNEC", true, true,
       joined({head, kProbe16, {"A1h 3 FF 0 1", "A3h 0 FF FF FF 2"}, tail})},
      {"8 colours, WZGRPNEC", false, true, joined({head, kProbe16, {"A1h 3 FF 0 1"}, tail})},
  };
  for (const SetUpCase& c : cases) {
    machine::Machine machine(machine_config(c.sixteen_colours));
    CallLog log(machine);
    GraphicsPlane plane(machine);
    plane.set_keep_graphics(c.keep_graphics);
    plane.set_up();
    EXPECT_EQ(log.lines(), c.expected) << c.name;
    EXPECT_EQ(plane.sixteen_colours(), c.sixteen_colours) << c.name;
    EXPECT_EQ(plane.viewport(), Viewport{}) << c.name;
    EXPECT_EQ(plane.last_point(), (Point{320, 200})) << c.name;
    EXPECT_FALSE(plane.first_operation_done()) << c.name;
  }
}

TEST(GraphicsSetUp, ProbeGivesPixelZeroItsColourBackAndKeepLeavesThePicture) {
  machine::Machine machine;
  machine.graphics().vram().set_pixel(0, 0, 0, 5);
  machine.graphics().vram().set_pixel(0, 100, 100, 3);
  GraphicsPlane plane(machine);
  plane.set_keep_graphics(true);
  plane.set_up();
  EXPECT_TRUE(plane.sixteen_colours());
  EXPECT_EQ(machine.graphics().vram().pixel(0, 0, 0), 5);
  EXPECT_EQ(machine.graphics().vram().pixel(0, 100, 100), 3);

  machine::Machine cleared;
  cleared.graphics().vram().set_pixel(0, 100, 100, 3);
  cleared.graphics().vram().set_pixel(1, 100, 100, 3);
  GraphicsPlane cleared_plane(cleared);
  cleared_plane.set_up();
  EXPECT_EQ(cleared.graphics().vram().pixel(0, 100, 100), 0);
  EXPECT_EQ(cleared.graphics().vram().pixel(1, 100, 100), 0);
}

TEST(GraphicsSetUp, BiosVectorsPointAtTheRomAndComeBack) {
  machine::Machine machine;
  std::array<machine::FarPointer, 16> before{};
  for (int k = 0; k < 16; ++k) before[k] = machine.interrupts().vector(0xA0 + k);
  GraphicsPlane plane(machine);
  plane.restore_bios_vectors();  // nothing saved yet: nothing changes
  plane.set_up();
  for (int k = 0; k < 16; ++k) {
    const machine::FarPointer expected{0xF990, machine.graphics().rom_entry_offset(k)};
    EXPECT_EQ(machine.interrupts().vector(0xA0 + k), expected) << k;
  }
  plane.restore_bios_vectors();
  for (int k = 0; k < 16; ++k) EXPECT_EQ(machine.interrupts().vector(0xA0 + k), before[k]) << k;
}

struct PaletteCase {
  const char* name;
  bool sixteen_colours;
  bool keep_graphics;
  std::vector<std::uint16_t> codes;
};

TEST(GraphicsFirstOperation, FullResetThenScreenModeThenDefaultPalette) {
  const PaletteCase cases[] = {
      {"16 colours",
       true,
       false,
       {0x000, 0x00F, 0xF00, 0xF0F, 0x0F0, 0x0FF, 0xFF0, 0xFFF, 0x777, 0x00A, 0xA00, 0xA0A, 0x0A0,
        0x0AA, 0xAA0, 0xAAA}},
      {"8 colours", false, false, {0, 1, 4, 5, 2, 3, 6, 7}},
      {"16 colours, WZGRPNEC",
       true,
       true,
       {0x000, 0x00F, 0x0F0, 0x0FF, 0xF00, 0xF0F, 0xFF0, 0xFFF, 0x777, 0x00A, 0x0A0, 0x0AA, 0xA00,
        0xA0A, 0xAA0, 0xAAA}},
      {"8 colours, WZGRPNEC", false, true, {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const PaletteCase& c : cases) {
    machine::Machine machine(machine_config(c.sixteen_colours));
    Screen screen(machine);
    screen.set_keep_graphics(c.keep_graphics);
    screen.set_up_graphics();
    CallLog log(machine);
    screen.begin_operation();
    Lines expected = c.keep_graphics ? Lines{} : kFullReset;
    expected.push_back("A1h 3 FF 0 1");
    for (std::size_t n = 0; n < c.codes.size(); ++n) {
      expected.push_back(fmt::format("A4h {} {:03X}", n, c.codes[n]));
    }
    EXPECT_EQ(log.lines(), expected) << c.name;
    EXPECT_TRUE(screen.first_operation_done());
    EXPECT_EQ(machine.graphics().palette_code(3), c.codes[3]) << c.name;

    log.clear();
    screen.begin_operation();  // once per run only
    EXPECT_TRUE(log.lines().empty()) << c.name;
  }
}

class ClearScreen : public ::testing::Test {
 protected:
  ClearScreen() : screen_(machine_), log_(machine_) {}
  machine::Machine machine_;
  Screen screen_;
  CallLog log_;
};

TEST_F(ClearScreen, FirstCallDoesTheFirstOperationThenBlanksTheViewport) {
  screen_.set_up_graphics();
  log_.clear();
  clear_screen(screen_, -1);
  const Lines& lines = log_.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), kFullReset.front());
  EXPECT_EQ(Lines(lines.end() - 2, lines.end()),
            (Lines{"A7h 0 0 639 399 c0 t2 s0 FFFF", "A2h 0 0 639 399 FF FF"}));

  log_.clear();
  clear_screen(screen_, -1);
  EXPECT_EQ(log_.lines(), (Lines{"A7h 0 0 639 399 c0 t2 s0 FFFF", "A2h 0 0 639 399 FF FF"}));
}

TEST_F(ClearScreen, EveryPixelBlackAndLastPointAtTheCentre) {
  screen_.set_up_graphics();
  clear_screen(screen_, -1);
  GraphicsPlane& plane = screen_.graphics();
  for (const auto& [x, y] : {std::pair{0, 0}, {639, 399}, {320, 200}, {17, 333}}) {
    machine_.graphics().vram().set_pixel(0, x, y, 7);
  }
  plane.set_point(5, 5);
  plane.take_first_point();
  ASSERT_EQ(plane.last_point(), (Point{5, 5}));

  clear_screen(screen_, -1);
  EXPECT_EQ(plane.last_point(), (Point{320, 200}));
  plane.set_point(1, 1);  // a slot already filled is no concern of clear_screen
  for (int y = 0; y < machine::kScreenHeight; ++y) {
    for (int x = 0; x < machine::kScreenWidth; ++x) {
      ASSERT_EQ(machine_.graphics().vram().pixel(0, x, y), 0) << x << "," << y;
    }
  }
}

TEST_F(ClearScreen, AllTwentyFiveTextRowsBlankAndCursorHome) {
  screen_.set_up_graphics();
  machine::TextDisplay& text = machine_.text();
  for (const int row : {1, 12, 24, 25}) text.write_cell(machine::text_cell(row, 80), 'A', 0x41);
  screen_.text().move_cursor(25, 10);
  clear_screen(screen_, -1);
  for (int cell = 0; cell < 25 * 80; ++cell) {
    ASSERT_EQ(text.code(cell), 0x20) << "cell " << cell;
    ASSERT_EQ(text.attribute(cell), 0xE1) << "cell " << cell;
  }
  EXPECT_EQ(screen_.text().cursor_row(), 1);
  EXPECT_EQ(screen_.text().cursor_column(), 1);
}

TEST_F(ClearScreen, ModesOtherThanNoModeAreRefused) {
  screen_.set_up_graphics();
  log_.clear();
  for (const std::int16_t mode : {0, 1, 2, 3, -2}) {
    try {
      clear_screen(screen_, mode);
      ADD_FAILURE() << "mode " << mode;
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.number, 5);
    }
  }
  EXPECT_TRUE(log_.lines().empty());
}

TEST(GraphicsEnd, ResetClearsBothPagesInitialisesAndSwitchesTheDisplayOff) {
  for (const bool keep : {false, true}) {
    machine::Machine machine;
    Screen screen(machine);
    screen.set_keep_graphics(keep);
    screen.set_up_graphics();
    clear_screen(screen, -1);
    machine.graphics().vram().set_pixel(0, 10, 10, 3);
    machine.graphics().vram().set_pixel(1, 10, 10, 3);
    ASSERT_TRUE(machine.graphics().display_on());
    CallLog log(machine);
    screen.graphics().reset_at_end();
    if (keep) {
      EXPECT_TRUE(log.lines().empty());
      EXPECT_TRUE(machine.graphics().display_on());
      EXPECT_EQ(machine.graphics().vram().pixel(0, 10, 10), 3);
    } else {
      EXPECT_EQ(log.lines(), joined({kFullReset, {"A0h 1800:0000"}}));
      EXPECT_FALSE(machine.graphics().display_on());
      EXPECT_EQ(machine.graphics().vram().pixel(0, 10, 10), 0);
      EXPECT_EQ(machine.graphics().vram().pixel(1, 10, 10), 0);
    }
  }
}

}  // namespace
}  // namespace drops::screen
