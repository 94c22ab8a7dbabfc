// SPDX-License-Identifier: MIT
#include "program/screen/console_setup.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "machine/machine.h"
#include "program/screen/screen.h"

namespace drops::screen {

namespace {

using machine::EditingKey;

constexpr int kProbeRow = 21;
// The display mode bits kept from start-up: 2 (graphic characters) and 3 (kanji access).
constexpr std::uint8_t kKeptModeBits = 0x0C;

constexpr std::string_view kHideKeyLine = "\x1b[>1h";
constexpr std::string_view kShowKeyLine = "\x1b[>1l";
constexpr std::string_view kTwentyLines = "\x1b[>3h";
constexpr std::string_view kTwentyFiveLines = "\x1b[>3l";

struct EditingCode {
  EditingKey key;
  std::uint8_t code;
};
constexpr std::array<EditingCode, 11> kEditingCodes{{
    {EditingKey::kRollUp, 0x18},
    {EditingKey::kRollDown, 0x19},
    {EditingKey::kInsert, 0x12},
    {EditingKey::kDelete, 0x7F},
    {EditingKey::kUp, 0x1E},
    {EditingKey::kLeft, 0x1D},
    {EditingKey::kRight, 0x1C},
    {EditingKey::kDown, 0x1F},
    {EditingKey::kHomeClear, 0x0B},
    {EditingKey::kHelp, 0x01},
    {EditingKey::kShiftHomeClear, 0x0B},
}};

// Escape sequences go to the console device through interrupt 29h.
void send_fast(machine::Machine& machine, std::string_view bytes) {
  for (char byte : bytes) machine.console().fast_output(static_cast<std::uint8_t>(byte));
}

std::array<std::uint8_t, 8> cursor_position_sequence(int row, int column) {
  row = std::clamp(row, 0, 99);
  column = std::clamp(column, 0, 99);
  auto digit = [](int value) { return static_cast<std::uint8_t>('0' + value); };
  return {0x1B, '[', digit(row / 10), digit(row % 10), ';', digit(column / 10), digit(column % 10),
          'H'};
}

struct CursorPosition {
  int row;
  int column;
};

CursorPosition hardware_cursor(machine::Machine& machine) {
  const int cell = read_hardware_cursor(machine);
  return {cell / machine::kTextColumns + 1, cell % machine::kTextColumns + 1};
}

}  // namespace

void send_cursor_position(machine::Machine& machine, int row, int column) {
  for (std::uint8_t byte : cursor_position_sequence(row, column)) {
    machine.console().fast_output(byte);
  }
}

ConsoleSaved set_up_console(Screen& screen) {
  machine::Machine& machine = screen.machine();
  machine::TextDisplay& text = machine.text();
  ConsoleSaved saved;
  saved.display_mode = text.read_mode();
  const CursorPosition start = hardware_cursor(machine);
  saved.cursor_row = start.row;
  saved.cursor_column = start.column;

  send_cursor_position(machine, kProbeRow, 1);
  const CursorPosition probed = hardware_cursor(machine);
  send_cursor_position(machine, start.row, start.column);
  saved.lines = probed.row == kProbeRow ? 25 : 20;

  text.set_mode(static_cast<std::uint8_t>((saved.display_mode & kKeptModeBits) |
                                          (saved.lines == 20 ? machine::kModeTwentyLines : 0)));
  send_fast(machine, kHideKeyLine);
  return saved;
}

machine::FunctionKeyTable program_function_keys() {
  machine::FunctionKeyTable table;
  for (int i = 0; i < machine::FunctionKeyTable::kFunctionKeys; ++i) {
    const std::uint8_t bytes[] = {0x80, static_cast<std::uint8_t>(0x20 + i)};
    table.set_function_key(i, bytes);
  }
  for (const EditingCode& entry : kEditingCodes) {
    const std::uint8_t bytes[] = {0xFF, entry.code};
    table.set_editing_key(entry.key, bytes);
  }
  return table;
}

void set_up_text_and_keys(Screen& screen, ConsoleSaved& saved) {
  machine::Machine& machine = screen.machine();
  TextPlane& text = screen.text();
  text.set_geometry(saved.lines);
  saved.function_keys = machine.keyboard().read_function_keys();
  machine.keyboard().write_function_keys(program_function_keys());
  text.set_soft_key_labels(false);
  text.set_cursor(saved.cursor_row, saved.cursor_column);
}

void restore_console(Screen& screen, const ConsoleSaved& saved) {
  machine::Machine& machine = screen.machine();
  machine::TextDisplay& display = machine.text();
  TextPlane& text = screen.text();
  display.cursor_display_on();
  machine.keyboard().write_function_keys(saved.function_keys);
  if (text.rows() != saved.lines) {
    send_fast(machine, saved.lines == 20 ? kTwentyLines : kTwentyFiveLines);
    display.set_mode(saved.display_mode);
  } else if (machine.config().stdout_is_console) {
    // Through standard output (function 06h), so that the console's cursor goes where
    // the program's text cursor is.
    for (std::uint8_t byte : cursor_position_sequence(text.cursor_row(), text.cursor_column())) {
      machine.console().direct_console_io(byte);
    }
  } else {
    // Standard output is a file: the sequence goes to the console device itself rather
    // than into the file.
    send_cursor_position(machine, text.cursor_row(), text.cursor_column());
  }
  send_fast(machine, kShowKeyLine);
  display.cursor_display_on();
}

void reset_text_screen(Screen& screen, const ConsoleSaved& saved) {
  TextPlane& text = screen.text();
  text.set_geometry(saved.lines);
  text.clear_last_row();
}

}  // namespace drops::screen
