// SPDX-License-Identifier: MIT
#include "program/screen/text_plane.h"

#include <algorithm>

#include "machine/machine.h"
#include "machine/ports.h"
#include "machine/shift_jis.h"
#include "program/numeric/runtime_error.h"
#include "program/screen/screen.h"

namespace drops::screen {

namespace {

using machine::text_cell;

// Status polls allowed for one answer byte of the display controller.
constexpr int kMaxStatusPolls = 16;
// The cursor form sent to hide the cursor: 16 lines per row with the display bit clear,
// the cursor from line 0 to line 15.
constexpr std::uint8_t kHiddenCursorForm[] = {0x0F, 0x00, 0x78};

void wait_controller_ready(machine::Machine& machine) {
  for (int poll = 0; poll < kMaxStatusPolls; ++poll) {
    if (machine::read_port(machine, machine::kPortTextStatus) & machine::kTextStatusFifoEmpty) {
      return;
    }
  }
}

std::uint8_t read_answer_byte(machine::Machine& machine) {
  for (int poll = 0; poll < kMaxStatusPolls; ++poll) {
    if (machine::read_port(machine, machine::kPortTextStatus) & machine::kTextStatusDataReady) {
      break;
    }
  }
  return machine::read_port(machine, machine::kPortTextData);
}

bool outside(std::optional<int> value, int low, int high) {
  return value && (*value < low || *value > high);
}

}  // namespace

int read_hardware_cursor(machine::Machine& machine) {
  wait_controller_ready(machine);
  machine::write_port(machine, machine::kPortTextCommand, machine::kTextCommandCursorRead);
  std::uint8_t answer[5];
  for (std::uint8_t& byte : answer) byte = read_answer_byte(machine);
  return answer[0] | (answer[1] << 8) | ((answer[2] & 0x03) << 16);
}

void hide_hardware_cursor(machine::Machine& machine) {
  wait_controller_ready(machine);
  machine::write_port(machine, machine::kPortTextCommand, machine::kTextCommandCursorForm);
  for (std::uint8_t parameter : kHiddenCursorForm) {
    machine::write_port(machine, machine::kPortTextParameter, parameter);
  }
}

void TextPlane::set_geometry(int rows) {
  rows_ = rows;
  text_colour_ = 7;
}

void TextPlane::set_cursor(int row, int column) {
  cursor_row_ = row;
  cursor_column_ = column;
}

void TextPlane::move_cursor(int row, int column) {
  set_cursor(row, column);
  sync_hardware_cursor();
}

void TextPlane::sync_hardware_cursor() {
  const int cell = text_cell(cursor_row_, std::min(cursor_column_, kColumns));
  machine_.text().set_cursor_position(static_cast<std::uint16_t>(cell * 2));
  if (!hardware_cursor_hidden_) {
    hide_hardware_cursor(machine_);
    hardware_cursor_hidden_ = true;
  }
}

void TextPlane::clear_window_rows() {
  machine_.text().clear_cells(0, (rows_ - 1) * kColumns, machine::kWhiteAttribute);
}

void TextPlane::clear_last_row() {
  machine_.text().clear_cells(text_cell(rows_, 1), kColumns, machine::kWhiteAttribute);
}

void TextPlane::home_cursor() {
  move_cursor(1, 1);
}

void TextPlane::put_cell(std::uint16_t code) {
  machine_.text().write_cell(text_cell(cursor_row_, cursor_column_), code, attribute());
  ++cursor_column_;
}

void TextPlane::write_bytes(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t byte = bytes[i];
    const bool double_byte = machine::is_shift_jis_lead(byte) && i + 1 < bytes.size() &&
                             machine::is_shift_jis_trail(bytes[i + 1]);
    // A character that does not fit before column 80 goes to the next line.
    if (cursor_column_ + (double_byte ? 1 : 0) > kColumns) end_line();
    if (double_byte) {
      const auto cells = machine::double_byte_cells(byte, bytes[++i]);
      put_cell(cells[0]);
      put_cell(cells[1]);
    } else {
      put_cell(byte);
    }
  }
  sync_hardware_cursor();
}

void TextPlane::end_line() {
  cursor_column_ = 1;
  if (cursor_row_ >= rows_) cursor_row_ = window_bottom();
  if (cursor_row_ == window_bottom()) {
    machine_.text().scroll_up(1, window_bottom(), attribute());
  } else {
    ++cursor_row_;
  }
  sync_hardware_cursor();
}

void locate_cursor(Screen& screen, std::optional<int> row, std::optional<int> column,
                   std::optional<int> cursor_visible, std::optional<int> start_line,
                   std::optional<int> stop_line) {
  machine::Machine& machine = screen.machine();
  machine.charge(machine.costs().service_call);
  screen.begin_operation();
  TextPlane& text = screen.text();
  constexpr int kMaxValue = 4095;
  for (const std::optional<int>& value : {row, column, cursor_visible, start_line, stop_line}) {
    if (outside(value, 0, kMaxValue)) throw RuntimeError{5};
  }
  if (outside(cursor_visible, 0, 1) || outside(start_line, 0, 15) || outside(stop_line, 0, 15) ||
      (stop_line && !start_line)) {
    throw RuntimeError{5};
  }
  if (row) {
    // Past the window only row R itself, and only while the soft-key labels are off.
    const bool last_row_free = !text.soft_key_labels() && *row == text.rows();
    if (*row == 0 || (*row > text.window_bottom() && !last_row_free)) throw RuntimeError{5};
  }
  if (column && (*column == 0 || *column > TextPlane::kColumns)) throw RuntimeError{5};
  // The cursor switch and shape are checked only: the cursor stays hidden.
  text.move_cursor(row.value_or(text.cursor_row()), column.value_or(text.cursor_column()));
}

void print_text(Screen& screen, const ByteString& text) {
  machine::Machine& machine = screen.machine();
  machine.charge(machine.costs().service_call);
  screen.begin_operation();
  screen.text().write_bytes(text.bytes());
  screen.text().end_line();
}

}  // namespace drops::screen
