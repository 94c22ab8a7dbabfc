// SPDX-License-Identifier: MIT
// Text memory (segments A000h codes, A200h attributes), the text display controller
// (ports 60h/62h) and the display BIOS functions of interrupt 18h.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <vector>

namespace drops::machine {

class Machine;

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRowsMax = 25;
inline constexpr int kTextCells = kTextColumns * kTextRowsMax;
inline constexpr std::uint8_t kWhiteAttribute = 0xE1;
inline constexpr std::uint16_t kSpaceCode = 0x20;

// The display mode byte of interrupt 18h functions 0Ah/0Bh.
inline constexpr std::uint8_t kModeTwentyLines = 0x01;  // bit 0: 20 lines, else 25

// The text display controller's ports: reads of 60h give the status, writes give a
// command's parameters; writes of 62h give a command, reads give its answer.
inline constexpr std::uint16_t kPortTextStatus = 0x60;
inline constexpr std::uint16_t kPortTextParameter = 0x60;
inline constexpr std::uint16_t kPortTextCommand = 0x62;
inline constexpr std::uint16_t kPortTextData = 0x62;
inline constexpr std::uint8_t kTextStatusDataReady = 0x01;  // an answer byte can be read
inline constexpr std::uint8_t kTextStatusFifoEmpty = 0x04;  // ready for a command

// The controller's commands used here.
inline constexpr std::uint8_t kTextCommandCursorRead = 0xE0;   // answers 5 bytes
inline constexpr std::uint8_t kTextCommandCursorForm = 0x4B;   // takes 3 parameters
inline constexpr std::uint8_t kTextCommandCursorWrite = 0x49;  // takes 3 parameters
// First parameter of the cursor form: bit 7 shows the cursor, bits 0-4 lines per row - 1.
inline constexpr std::uint8_t kCursorFormDisplay = 0x80;

// Cell index of (row, column), both counted from 1.
inline constexpr int text_cell(int row, int column) {
  return (row - 1) * kTextColumns + (column - 1);
}

class TextDisplay {
 public:
  explicit TextDisplay(Machine& machine);
  TextDisplay(const TextDisplay&) = delete;
  TextDisplay& operator=(const TextDisplay&) = delete;

  // Text memory: one word of character code and one attribute byte per cell;
  // cell (row, column) is at word ((row - 1) x 80 + column - 1). A two-byte character
  // fills two cells with its JIS code (low byte: first JIS byte - 20h, high byte: second
  // JIS byte), the right cell with bit 7 of the low byte set.
  std::uint16_t code(int cell) const { return codes_[cell]; }
  std::uint8_t attribute(int cell) const { return attributes_[cell]; }
  const std::array<std::uint16_t, kTextCells>& codes() const { return codes_; }
  const std::array<std::uint8_t, kTextCells>& attributes() const { return attributes_; }
  // Each costs one text_cell per cell written.
  void write_cell(int cell, std::uint16_t code, std::uint8_t attribute);
  void clear_cells(int first_cell, int count, std::uint8_t attribute);
  // Rows first_row + 1 .. last_row move up one row; last_row becomes spaces.
  void scroll_up(int first_row, int last_row, std::uint8_t attribute);

  // The rows of cells (counted from 0) written since the last call (all of them at the
  // first), and from now on none.
  std::bitset<kTextRowsMax> take_changed_rows() {
    const std::bitset<kTextRowsMax> changed = changed_rows_;
    changed_rows_.reset();
    return changed;
  }

  // The rows the display shows now: 20 or 25, from the display mode.
  int rows() const { return (mode_ & kModeTwentyLines) ? 20 : 25; }

  // Hardware cursor: its cell and whether the display shows it.
  int cursor_cell() const { return cursor_cell_; }
  bool cursor_shown() const { return cursor_shown_; }
  // The controller's cursor form, as the last form command set it.
  std::uint8_t cursor_form(int parameter) const { return cursor_form_[parameter]; }
  // Moves the cursor without a BIOS call (the console driver's own work).
  void move_cursor(int cell);

  // Display and keyboard BIOS, interrupt 18h; each costs one bios_call.
  std::uint8_t read_mode();                    // 0Bh: the mode byte in AL
  void set_mode(std::uint8_t mode);            // 0Ah: AL = the mode byte
  void set_cursor_position(std::uint16_t dx);  // 13h: DX = cell x 2
  void cursor_display_on();                    // 11h
  void cursor_display_off();                   // 12h
  void graphics_display_on();                  // 40h
  void graphics_display_off();                 // 41h
  void set_graphics_mode(std::uint8_t ch);     // 42h: CH bits 7-6 11b = 640 x 400
  std::uint8_t graphics_mode() const { return graphics_mode_; }

  // The controller's side of IN and OUT at 60h and 62h, uncharged; the caller charges
  // the port access.
  std::uint8_t read(std::uint16_t port);
  void write(std::uint16_t port, std::uint8_t value);

 private:
  void start_command(std::uint8_t command);
  void take_parameter(std::uint8_t value);
  void note_cells_changed(int first_cell, int last_cell);
  void note_cells_written(int first_cell, int last_cell) {
    for (int row = first_cell / kTextColumns; row <= last_cell / kTextColumns; ++row) {
      changed_rows_.set(row);
    }
  }

  // Cells first..last may hold something other than a white space; none do when
  // first > last. Clears leave the others alone: they already hold what a clear writes.
  struct CellRange {
    int first = kTextCells, last = -1;
  };

  Machine& machine_;
  std::array<std::uint16_t, kTextCells> codes_{};
  std::array<std::uint8_t, kTextCells> attributes_{};
  CellRange not_blank_;
  std::bitset<kTextRowsMax> changed_rows_ = std::bitset<kTextRowsMax>{}.set();
  std::uint8_t mode_ = 0;
  std::uint8_t graphics_mode_ = 0xC0;
  int cursor_cell_ = 0;
  bool cursor_shown_ = true;
  std::array<std::uint8_t, 3> cursor_form_{0x8F, 0x00, 0x7B};  // shown, 16 lines, block
  std::uint8_t command_ = 0;
  std::vector<std::uint8_t> parameters_;
  std::deque<std::uint8_t> answer_;
};

}  // namespace drops::machine
