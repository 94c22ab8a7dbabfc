// SPDX-License-Identifier: MIT
// The text plane as the program sees it: 80 columns by R rows over the graphics, the
// text window, the cursor and the soft-key label flag.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "program/screen/strings.h"

namespace drops::machine {
class Machine;
}

namespace drops::screen {

class Screen;

class TextPlane {
 public:
  static constexpr int kColumns = 80;

  explicit TextPlane(machine::Machine& machine) : machine_(machine) {}
  TextPlane(const TextPlane&) = delete;
  TextPlane& operator=(const TextPlane&) = delete;
  machine::Machine& machine() { return machine_; }

  // R: 25, or 20 when the console has 20 lines. The text window is rows 1..R-1.
  int rows() const { return rows_; }
  int window_bottom() const { return rows_ - 1; }
  // Start-up: 80 columns, R rows, window 1..R-1, text colour 7.
  void set_geometry(int rows);

  // Off for the whole run; with the labels on, row R belongs to them.
  bool soft_key_labels() const { return soft_key_labels_; }
  void set_soft_key_labels(bool on) { soft_key_labels_ = on; }

  // The text cursor, rows and columns from 1. It is hidden from the first screen
  // operation on; every move also puts the hardware cursor there.
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  // Start-up: the cursor where the console had it (no hardware call).
  void set_cursor(int row, int column);
  // Moves the cursor and the hardware cursor (interrupt 18h function 13h).
  void move_cursor(int row, int column);

  // The attribute of the current text colour: colour 7 gives E1h (white, shown).
  std::uint8_t attribute() const { return static_cast<std::uint8_t>((text_colour_ << 5) | 1); }

  // What clearing the screen relies on.
  void clear_window_rows();  // rows 1 to R-1: spaces, attribute E1h
  void clear_last_row();     // row R, with the soft-key labels off: the same
  void home_cursor();        // row 1, column 1

  // print_text's pieces: bytes at the cursor, and the end of a line.
  void write_bytes(std::span<const std::uint8_t> bytes);
  void end_line();

 private:
  void put_cell(std::uint16_t code);
  void sync_hardware_cursor();

  machine::Machine& machine_;
  int rows_ = 25;
  int text_colour_ = 7;
  bool soft_key_labels_ = false;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  bool hardware_cursor_hidden_ = false;
};

// Moves the text cursor. Every argument is optional; an omitted row or column keeps the
// current one. Values outside 0..4095, row 0, a row past the window other than row R with
// the labels off, column 0 or past 80, a cursor switch other than 0 or 1, start or stop
// lines past 15 and a stop line without a start line raise RuntimeError{5}.
void locate_cursor(Screen& screen, std::optional<int> row, std::optional<int> column,
                   std::optional<int> cursor_visible = std::nullopt,
                   std::optional<int> start_line = std::nullopt,
                   std::optional<int> stop_line = std::nullopt);

// Writes the string at the cursor, then ends the line: column 1, row R moves up to the
// window bottom, and the window scrolls when the cursor is on its bottom row. A character
// that would pass column 80 first ends the line; a two-byte character takes two cells.
void print_text(Screen& screen, const ByteString& text);

// The hardware cursor's cell as the text display controller reports it (command E0h).
int read_hardware_cursor(machine::Machine& machine);
// Sets the controller's cursor form (command 4Bh) with the display bit clear.
void hide_hardware_cursor(machine::Machine& machine);

}  // namespace drops::screen
