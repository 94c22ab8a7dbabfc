// SPDX-License-Identifier: MIT
// The console and keyboard set-up made before the program's first statement, and its
// undoing at the end.
#pragma once

#include <cstdint>

#include "machine/keyboard.h"

namespace drops::screen {

class Screen;

// What the set-up found and saved, for the end to put back.
struct ConsoleSaved {
  std::uint8_t display_mode = 0;  // the display mode byte at start-up
  int cursor_row = 1;             // the hardware cursor at start-up
  int cursor_column = 1;
  int lines = 25;                           // the console's line count, from the probe
  machine::FunctionKeyTable function_keys;  // the system's definitions
};

// Before the graphics set-up: reads the display mode and the hardware cursor, probes the
// console's line count (a cursor-position sequence to row 21 stays on row 21 only with
// 25 lines), sets the display mode for that count and hides the function-key line.
ConsoleSaved set_up_console(Screen& screen);

// After the graphics set-up: the text geometry (R rows), the system's function keys
// saved and the program's installed, soft-key labels off, the text cursor where the
// console had it.
void set_up_text_and_keys(Screen& screen, ConsoleSaved& saved);

// The program's definitions: F1..F10 send 80h and 20h..29h, SHIFT + F1..F10 80h and
// 2Ah..33h, each editing key FFh and its code.
machine::FunctionKeyTable program_function_keys();

// The end: cursor display on and the system's function keys back; the line count back
// when it changed, else the console's cursor to the text cursor; the function-key line
// shown again; cursor display on once more.
void restore_console(Screen& screen, const ConsoleSaved& saved);

// The end's text-screen reset: the line count saved at start-up, and row R shown empty.
void reset_text_screen(Screen& screen, const ConsoleSaved& saved);

// ESC [ rr ; cc H: the console's cursor-position sequence, two decimal digits each.
void send_cursor_position(machine::Machine& machine, int row, int column);

}  // namespace drops::screen
