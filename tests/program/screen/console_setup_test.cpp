// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "machine/machine.h"
#include "machine/recording_host.h"
#include "program/numeric/runtime_error.h"
#include "program/screen/console_setup.h"
#include "program/screen/screen.h"

namespace drops::screen {
namespace {

using machine::text_cell;
using machine::testing::RecordingHost;
using machine::testing::row_text;

TEST(ConsoleSetupTest, ProbeFindsTwentyFiveLinesAndPutsTheCursorBack) {
  RecordingHost host;
  machine::Machine machine({}, &host);
  Screen screen(machine);
  machine.text().set_mode(0x0E);  // bits 2 and 3 survive, bit 1 does not
  machine.text().move_cursor(text_cell(5, 7));

  const ConsoleSaved saved = set_up_console(screen);
  EXPECT_EQ(saved.lines, 25);
  EXPECT_EQ(saved.display_mode, 0x0E);
  EXPECT_EQ(saved.cursor_row, 5);
  EXPECT_EQ(saved.cursor_column, 7);
  EXPECT_EQ(machine.text().read_mode(), 0x0C);
  EXPECT_EQ(machine.text().cursor_cell(), text_cell(5, 7));
  EXPECT_FALSE(machine.console().function_key_line_shown());
  EXPECT_TRUE(host.console.empty());
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(row_text(machine, row), std::string(80, ' '));
}

TEST(ConsoleSetupTest, ProbeFindsTwentyLinesAndRowTwentyFiveIsThenRefused) {
  machine::Machine machine(machine::testing::with_text_lines(20));
  Screen screen(machine);
  machine.text().move_cursor(text_cell(3, 1));
  ConsoleSaved saved = set_up_console(screen);
  EXPECT_EQ(saved.lines, 20);
  EXPECT_EQ(machine.text().read_mode(), machine::kModeTwentyLines);
  EXPECT_EQ(machine.text().cursor_cell(), text_cell(3, 1));

  set_up_text_and_keys(screen, saved);
  EXPECT_EQ(screen.text().rows(), 20);
  try {
    locate_cursor(screen, 25, 1);
    ADD_FAILURE() << "row 25 accepted with 20 lines";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.number, 5);
  }
}

TEST(ConsoleSetupTest, FunctionKeysAreSavedReplacedAndGivenBack) {
  machine::Machine machine;
  Screen screen(machine);
  const machine::FunctionKeyTable system = machine.keyboard().read_function_keys();
  ConsoleSaved saved = set_up_console(screen);
  set_up_text_and_keys(screen, saved);
  EXPECT_EQ(saved.function_keys, system);
  EXPECT_EQ(machine.keyboard().function_keys(), program_function_keys());
  EXPECT_NE(program_function_keys(), system);
  EXPECT_FALSE(screen.text().soft_key_labels());
  EXPECT_EQ(screen.text().cursor_row(), 1);

  restore_console(screen, saved);
  EXPECT_EQ(machine.keyboard().function_keys(), system);
}

TEST(ConsoleSetupTest, ProgramKeyTableMatchesTheKeyCodes) {
  const machine::FunctionKeyTable table = program_function_keys();
  const std::uint8_t f1[] = {0x80, 0x20}, shift_f10[] = {0x80, 0x33}, help[] = {0xFF, 0x01},
                     del[] = {0xFF, 0x7F};
  auto same = [](std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  };
  EXPECT_TRUE(same(table.function_key(0), f1));
  EXPECT_TRUE(same(table.function_key(19), shift_f10));
  EXPECT_TRUE(same(table.editing_key(machine::EditingKey::kHelp), help));
  EXPECT_TRUE(same(table.editing_key(machine::EditingKey::kDelete), del));
}

TEST(ConsoleSetupTest, EndPutsTheConsoleCursorAtTheTextCursorAndShowsKeyLineAndCursor) {
  RecordingHost host;
  machine::Machine machine({}, &host);
  Screen screen(machine);
  ConsoleSaved saved = set_up_console(screen);
  set_up_text_and_keys(screen, saved);
  locate_cursor(screen, 25, 1);
  print_text(screen, ByteString("PRESS [ESC] TO EXIT"));
  machine.text().move_cursor(text_cell(1, 1));  // the console's cursor elsewhere
  EXPECT_FALSE(machine.text().cursor_shown());

  restore_console(screen, saved);
  EXPECT_EQ(machine.text().cursor_cell(), text_cell(24, 1));
  EXPECT_TRUE(machine.text().cursor_shown());
  EXPECT_TRUE(machine.console().function_key_line_shown());
  EXPECT_EQ(machine.console().lines(), 25);
  EXPECT_TRUE(host.console.empty());
}

TEST(ConsoleSetupTest, EndWithRedirectedOutputWritesNothingToTheFile) {
  RecordingHost host;
  machine::Machine machine(machine::testing::with_redirected_output(), &host);
  Screen screen(machine);
  ConsoleSaved saved = set_up_console(screen);
  set_up_text_and_keys(screen, saved);
  screen.text().move_cursor(12, 3);
  restore_console(screen, saved);
  EXPECT_TRUE(host.stdout_bytes.empty());
  EXPECT_EQ(machine.text().cursor_cell(), text_cell(12, 3));
}

TEST(ConsoleSetupTest, EndSwitchesTheLineCountBackWhenItChanged) {
  machine::Machine machine;
  Screen screen(machine);
  machine.text().set_mode(0x08);
  ConsoleSaved saved = set_up_console(screen);
  set_up_text_and_keys(screen, saved);
  // The run switched the console to 20 lines.
  machine.console().fast_output(0x1B);
  for (char c : std::string("[>3h")) machine.console().fast_output(static_cast<std::uint8_t>(c));
  screen.text().set_geometry(20);

  restore_console(screen, saved);
  EXPECT_EQ(machine.console().lines(), 25);
  EXPECT_EQ(machine.text().read_mode(), 0x08);
  EXPECT_EQ(machine.text().rows(), 25);
}

TEST(ConsoleSetupTest, TextScreenResetShowsRowRBlank) {
  machine::Machine machine;
  Screen screen(machine);
  ConsoleSaved saved = set_up_console(screen);
  set_up_text_and_keys(screen, saved);
  locate_cursor(screen, 25, 1);
  print_text(screen, ByteString("PRESS [ESC] TO EXIT"));
  reset_text_screen(screen, saved);
  EXPECT_EQ(row_text(machine, 25), std::string(80, ' '));
}

}  // namespace
}  // namespace drops::screen
