// SPDX-License-Identifier: MIT
#include "machine/text_display.h"

#include <algorithm>

#include "machine/machine.h"

namespace drops::machine {

namespace {

// Parameters each command takes before it acts.
int parameter_count(std::uint8_t command) {
  switch (command) {
    case kTextCommandCursorForm:
    case kTextCommandCursorWrite:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

TextDisplay::TextDisplay(Machine& machine) : machine_(machine) {
  codes_.fill(kSpaceCode);
  attributes_.fill(kWhiteAttribute);
  mode_ = machine.config().text_lines == 20 ? kModeTwentyLines : 0;
}

void TextDisplay::write_cell(int cell, std::uint16_t code, std::uint8_t attribute) {
  if (code != kSpaceCode || attribute != kWhiteAttribute) note_cells_changed(cell, cell);
  if (codes_[cell] != code || attributes_[cell] != attribute) note_cells_written(cell, cell);
  codes_[cell] = code;
  attributes_[cell] = attribute;
  machine_.charge(machine_.costs().text_cell);
}

void TextDisplay::note_cells_changed(int first_cell, int last_cell) {
  not_blank_.first = std::min(not_blank_.first, first_cell);
  not_blank_.last = std::max(not_blank_.last, last_cell);
}

void TextDisplay::clear_cells(int first_cell, int count, std::uint8_t attribute) {
  // The same work as writing each cell, charged at once.
  machine_.charge(static_cast<Cycles>(count) * machine_.costs().text_cell);
  const int last_cell = first_cell + count - 1;
  if (attribute != kWhiteAttribute) {
    note_cells_changed(first_cell, last_cell);
    note_cells_written(first_cell, last_cell);
    std::fill_n(codes_.begin() + first_cell, count, kSpaceCode);
    std::fill_n(attributes_.begin() + first_cell, count, attribute);
    return;
  }
  // White spaces: only the cells that may be something else need writing.
  const int first = std::max(first_cell, not_blank_.first);
  const int last = std::min(last_cell, not_blank_.last);
  if (first > last) return;
  note_cells_written(first, last);
  std::fill(codes_.begin() + first, codes_.begin() + last + 1, kSpaceCode);
  std::fill(attributes_.begin() + first, attributes_.begin() + last + 1, kWhiteAttribute);
  // The range shrinks from whichever end the cleared cells cover.
  if (first_cell <= not_blank_.first && last_cell >= not_blank_.last) {
    not_blank_ = CellRange{};
  } else if (first_cell <= not_blank_.first) {
    not_blank_.first = last_cell + 1;
  } else if (last_cell >= not_blank_.last) {
    not_blank_.last = first_cell - 1;
  }
}

void TextDisplay::scroll_up(int first_row, int last_row, std::uint8_t attribute) {
  for (int row = first_row; row < last_row; ++row) {
    for (int column = 1; column <= kTextColumns; ++column) {
      const int from = text_cell(row + 1, column);
      write_cell(text_cell(row, column), codes_[from], attributes_[from]);
    }
  }
  clear_cells(text_cell(last_row, 1), kTextColumns, attribute);
}

void TextDisplay::move_cursor(int cell) {
  if (cell >= 0 && cell < kTextCells) cursor_cell_ = cell;
}

std::uint8_t TextDisplay::read_mode() {
  machine_.charge(machine_.costs().bios_call);
  return mode_;
}

void TextDisplay::set_mode(std::uint8_t mode) {
  machine_.charge(machine_.costs().bios_call);
  mode_ = mode;
}

void TextDisplay::set_cursor_position(std::uint16_t dx) {
  machine_.charge(machine_.costs().bios_call);
  move_cursor(dx / 2);
}

void TextDisplay::cursor_display_on() {
  machine_.charge(machine_.costs().bios_call);
  cursor_shown_ = true;
  cursor_form_[0] |= kCursorFormDisplay;
}

void TextDisplay::cursor_display_off() {
  machine_.charge(machine_.costs().bios_call);
  cursor_shown_ = false;
  cursor_form_[0] &= static_cast<std::uint8_t>(~kCursorFormDisplay);
}

void TextDisplay::graphics_display_on() {
  machine_.charge(machine_.costs().bios_call);
  machine_.graphics().set_display_on(true);
}

void TextDisplay::graphics_display_off() {
  machine_.charge(machine_.costs().bios_call);
  machine_.graphics().set_display_on(false);
}

void TextDisplay::set_graphics_mode(std::uint8_t ch) {
  machine_.charge(machine_.costs().bios_call);
  graphics_mode_ = ch;
}

std::uint8_t TextDisplay::read(std::uint16_t port) {
  if (port == kPortTextStatus) {
    return answer_.empty() ? kTextStatusFifoEmpty : kTextStatusFifoEmpty | kTextStatusDataReady;
  }
  if (port == kPortTextData) {
    if (answer_.empty()) return 0xFF;
    const std::uint8_t value = answer_.front();
    answer_.pop_front();
    return value;
  }
  return 0xFF;
}

void TextDisplay::write(std::uint16_t port, std::uint8_t value) {
  if (port == kPortTextCommand) {
    start_command(value);
  } else if (port == kPortTextParameter) {
    take_parameter(value);
  }
}

void TextDisplay::start_command(std::uint8_t command) {
  command_ = command;
  parameters_.clear();
  answer_.clear();
  if (command == kTextCommandCursorRead) {
    // The cursor's word address in three bytes (the top two bits in the third), then
    // the dot address, which the text controller keeps at zero.
    const auto address = static_cast<std::uint32_t>(cursor_cell_);
    answer_ = {static_cast<std::uint8_t>(address & 0xFF),
               static_cast<std::uint8_t>((address >> 8) & 0xFF),
               static_cast<std::uint8_t>((address >> 16) & 0x03), 0x00, 0x00};
  }
}

void TextDisplay::take_parameter(std::uint8_t value) {
  const int needed = parameter_count(command_);
  if (static_cast<int>(parameters_.size()) >= needed) return;
  parameters_.push_back(value);
  if (static_cast<int>(parameters_.size()) < needed) return;
  if (command_ == kTextCommandCursorForm) {
    for (int i = 0; i < 3; ++i) cursor_form_[i] = parameters_[i];
    cursor_shown_ = (parameters_[0] & kCursorFormDisplay) != 0;
  } else if (command_ == kTextCommandCursorWrite) {
    move_cursor(parameters_[0] | (parameters_[1] << 8) | ((parameters_[2] & 0x03) << 16));
  }
}

}  // namespace drops::machine
