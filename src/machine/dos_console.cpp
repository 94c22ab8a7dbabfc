// SPDX-License-Identifier: MIT
#include "machine/dos_console.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "machine/machine.h"
#include "machine/shift_jis.h"

namespace drops::machine {

namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kNoInput = 0xFF;  // DL of function 06h that asks for input
constexpr int kTabColumns = 8;
// An escape sequence longer than this is not one the console knows; it is dropped.
constexpr std::size_t kMaxSequenceBytes = 16;
// Passes of one key wait between checks (each skip ends at the machine's next event).
constexpr std::uint64_t kMaxWaitSteps = 1u << 20;

// The function-key table's entry for each editing key.
std::optional<EditingKey> editing_key_of(Key key, bool shift) {
  switch (key) {
    case Key::kRollUp:
      return EditingKey::kRollUp;
    case Key::kRollDown:
      return EditingKey::kRollDown;
    case Key::kInsert:
      return EditingKey::kInsert;
    case Key::kDelete:
      return EditingKey::kDelete;
    case Key::kUp:
      return EditingKey::kUp;
    case Key::kLeft:
      return EditingKey::kLeft;
    case Key::kRight:
      return EditingKey::kRight;
    case Key::kDown:
      return EditingKey::kDown;
    case Key::kHomeClear:
      return shift ? EditingKey::kShiftHomeClear : EditingKey::kHomeClear;
    case Key::kHelp:
      return EditingKey::kHelp;
    case Key::kXfer:  // no entry in the table: the console gives nothing for them
    case Key::kNfer:
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// CTRL with a letter or one of @ [ \ ] ^ _ gives the control code, as the keyboard does.
std::uint8_t with_ctrl(std::uint8_t character) {
  if ((character >= 0x40 && character <= 0x5F) || (character >= 0x61 && character <= 0x7A)) {
    return character & 0x1F;
  }
  return character;
}

// "r;c" or "" as a cursor position (missing or zero numbers count as 1); false for
// anything else.
bool parse_position(const std::vector<std::uint8_t>& parameters, int& row, int& column) {
  std::array<int, 2> values{0, 0};
  std::size_t index = 0;
  for (std::uint8_t byte : parameters) {
    if (byte == ';') {
      if (++index >= values.size()) return false;
    } else if (byte >= '0' && byte <= '9') {
      values[index] = std::min(values[index] * 10 + (byte - '0'), 999);
    } else {
      return false;
    }
  }
  row = std::max(values[0], 1);
  column = std::max(values[1], 1);
  return true;
}

}  // namespace

DosConsole::DosConsole(Machine& machine)
    : machine_(machine), lines_(machine.config().text_lines == 20 ? 20 : 25) {}

// Input.

bool DosConsole::next_input_byte(std::uint8_t& byte) {
  Keyboard& keyboard = machine_.keyboard();
  if (pending_input_.empty()) {
    // The key delivered last is done with: its GRPH and CTRL are let go.
    keyboard.release_taken_key();
    while (pending_input_.empty()) {
      const std::optional<KeyStroke> stroke = keyboard.take();
      if (!stroke) return false;
      translate(*stroke);
    }
  }
  byte = pending_input_.front();
  pending_input_.pop_front();
  return true;
}

void DosConsole::translate(const KeyStroke& stroke) {
  const FunctionKeyTable& table = machine_.keyboard().function_keys();
  std::span<const std::uint8_t> bytes;
  if (stroke.key == Key::kCharacter) {
    pending_input_.push_back(stroke.ctrl ? with_ctrl(stroke.character) : stroke.character);
    if (stroke.trail != 0) pending_input_.push_back(stroke.trail);
    return;
  }
  if (stroke.key == Key::kFunction) {
    if (stroke.number < 1 || stroke.number > 10) return;
    bytes = table.function_key((stroke.shift ? 10 : 0) + stroke.number - 1);
  } else if (const std::optional<EditingKey> key = editing_key_of(stroke.key, stroke.shift)) {
    bytes = table.editing_key(*key);
  }
  pending_input_.insert(pending_input_.end(), bytes.begin(), bytes.end());
}

std::uint8_t DosConsole::wait_for_byte() {
  std::uint8_t byte = 0;
  if (next_input_byte(byte)) return byte;
  struct Waiting {
    explicit Waiting(bool& flag) : flag_(flag) { flag_ = true; }
    ~Waiting() { flag_ = false; }
    bool& flag_;
  } waiting(waiting_for_key_);
  for (;;) {
    if (next_input_byte(byte)) return byte;
    // Nobody will press a key, or the host is ending the run (also once the program's
    // way out has begun): the wait ends the run rather than hang.
    Keyboard& keyboard = machine_.keyboard();
    if (machine_.end_requested() || (keyboard.no_key_can_come() && keyboard.keys_waiting() == 0)) {
      throw HostEndRequest{};
    }
    machine_.clock().skip_steps(machine_.costs().wait_poll, kMaxWaitSteps);
  }
}

ConsoleInput DosConsole::direct_console_io(std::uint8_t dl) {
  machine_.charge(machine_.costs().dos_call);
  if (dl != kNoInput) {
    write_standard_output(dl);
    return {};
  }
  std::uint8_t byte = 0;
  if (!next_input_byte(byte)) return {0, true};
  return {byte, false};
}

std::uint8_t DosConsole::direct_input() {
  machine_.charge(machine_.costs().dos_call);
  return wait_for_byte();
}

std::uint8_t DosConsole::input_without_echo() {
  machine_.charge(machine_.costs().dos_call);
  return wait_for_byte();
}

ConsoleInput DosConsole::flush_and_call(std::uint8_t function, std::uint8_t dl) {
  machine_.charge(machine_.costs().dos_call);
  machine_.keyboard().flush();
  pending_input_.clear();
  switch (function) {
    case 0x06:
      return direct_console_io(dl);
    case 0x07:
      return {direct_input(), false};
    case 0x08:
      return {input_without_echo(), false};
    default:
      return {0, false};
  }
}

std::size_t DosConsole::read_handle(int handle, std::span<std::uint8_t> buffer) {
  machine_.charge(machine_.costs().dos_call);
  if (handle != 0) return 0;
  std::size_t count = 0;
  if (!machine_.config().stdin_is_console) {
    while (count < buffer.size() && machine_.host().read_stdin_byte(buffer[count])) ++count;
    return count;
  }
  while (count < buffer.size()) {
    buffer[count] = wait_for_byte();
    if (buffer[count++] == kCarriageReturn) break;
  }
  return count;
}

// Output.

void DosConsole::character_output(std::uint8_t dl) {
  machine_.charge(machine_.costs().dos_call);
  write_standard_output(dl);
}

void DosConsole::fast_output(std::uint8_t al) {
  machine_.charge(machine_.costs().console_byte);
  write_device(al);
}

void DosConsole::write_standard_output(std::uint8_t byte) {
  machine_.charge(machine_.costs().console_byte);
  if (machine_.config().stdout_is_console) {
    write_device(byte);
  } else {
    machine_.host().write_stdout({&byte, 1});
  }
}

void DosConsole::write_device(std::uint8_t byte) {
  switch (output_state_) {
    case OutputState::kEscape:
      if (byte == '[') {
        sequence_.clear();
        output_state_ = OutputState::kSequence;
      } else {
        output_state_ = OutputState::kText;  // ESC and one byte: none this console knows
      }
      return;
    case OutputState::kSequence:
      sequence_.push_back(byte);
      if (byte >= 0x40 && byte <= 0x7E) {
        output_state_ = OutputState::kText;
        run_escape_sequence();
      } else if (sequence_.size() >= kMaxSequenceBytes) {
        output_state_ = OutputState::kText;
      }
      return;
    case OutputState::kText:
      break;
  }
  if (lead_byte_ != 0) {
    const std::uint8_t lead = std::exchange(lead_byte_, 0);
    if (is_shift_jis_trail(byte)) {
      put_double_byte(lead, byte);
      return;
    }
    put_character(lead);
  }
  if (byte == kEscape) {
    output_state_ = OutputState::kEscape;
  } else if (is_shift_jis_lead(byte)) {
    lead_byte_ = byte;
  } else if (byte == kCarriageReturn) {
    machine_.host().on_console_output({&byte, 1});
    carriage_return();
  } else if (byte == kLineFeed) {
    machine_.host().on_console_output({&byte, 1});
    line_feed();
  } else if (byte == kBackspace) {
    machine_.host().on_console_output({&byte, 1});
    if (cursor_column() > 1) set_cursor(cursor_row(), cursor_column() - 1);
  } else if (byte == kTab) {
    machine_.host().on_console_output({&byte, 1});
    const int column = (cursor_column() - 1) / kTabColumns * kTabColumns + kTabColumns + 1;
    if (column > kTextColumns) {
      carriage_return();
      line_feed();
    } else {
      set_cursor(cursor_row(), column);
    }
  } else if (byte >= 0x20) {
    put_character(byte);
  }
  // Other control codes (BEL among them) show nothing.
}

void DosConsole::put_character(std::uint8_t byte) {
  machine_.host().on_console_output({&byte, 1});
  TextDisplay& text = machine_.text();
  text.write_cell(text.cursor_cell(), byte, kWhiteAttribute);
  if (cursor_column() < kTextColumns) {
    set_cursor(cursor_row(), cursor_column() + 1);
  } else {
    carriage_return();
    line_feed();
  }
}

void DosConsole::put_double_byte(std::uint8_t lead, std::uint8_t trail) {
  const std::uint8_t bytes[] = {lead, trail};
  machine_.host().on_console_output(bytes);
  if (cursor_column() == kTextColumns) {  // a two-byte character is never split
    carriage_return();
    line_feed();
  }
  TextDisplay& text = machine_.text();
  const auto cells = double_byte_cells(lead, trail);
  text.write_cell(text.cursor_cell(), cells[0], kWhiteAttribute);
  text.write_cell(text.cursor_cell() + 1, cells[1], kWhiteAttribute);
  if (cursor_column() + 2 <= kTextColumns) {
    set_cursor(cursor_row(), cursor_column() + 2);
  } else {
    carriage_return();
    line_feed();
  }
}

void DosConsole::run_escape_sequence() {
  const std::uint8_t final_byte = sequence_.back();
  std::vector<std::uint8_t> parameters(sequence_.begin(), sequence_.end() - 1);
  if (!parameters.empty() && parameters.front() == '>') {
    // ESC [>1h / [>1l hide / show the function-key line; ESC [>3h / [>3l 20 / 25 lines.
    if (parameters.size() != 2 || (final_byte != 'h' && final_byte != 'l')) return;
    const bool set = final_byte == 'h';
    if (parameters[1] == '1') {
      key_line_shown_ = !set;
    } else if (parameters[1] == '3') {
      lines_ = set ? 20 : 25;
      TextDisplay& text = machine_.text();
      const std::uint8_t mode = text.read_mode();
      text.set_mode(set ? mode | kModeTwentyLines
                        : static_cast<std::uint8_t>(mode & ~kModeTwentyLines));
      if (cursor_row() > lines_) set_cursor(lines_, cursor_column());
    }
    return;
  }
  if (final_byte == 'H' || final_byte == 'f') {
    int row = 1;
    int column = 1;
    // A position beyond the console's lines or columns is refused: the cursor stays.
    if (!parse_position(parameters, row, column)) return;
    if (row > lines_ || column > kTextColumns) return;
    set_cursor(row, column);
  }
}

// The console's cursor is the hardware cursor.

int DosConsole::cursor_row() const {
  return machine_.text().cursor_cell() / kTextColumns + 1;
}

int DosConsole::cursor_column() const {
  return machine_.text().cursor_cell() % kTextColumns + 1;
}

void DosConsole::set_cursor(int row, int column) {
  machine_.text().move_cursor(text_cell(row, column));
}

void DosConsole::carriage_return() {
  set_cursor(cursor_row(), 1);
}

void DosConsole::line_feed() {
  // Rows 1 .. lines - 1 scroll; the last row is the function-key line's.
  const int bottom = lines_ - 1;
  if (cursor_row() < bottom) {
    set_cursor(cursor_row() + 1, cursor_column());
    return;
  }
  machine_.text().scroll_up(1, bottom, kWhiteAttribute);
  set_cursor(bottom, cursor_column());
}

}  // namespace drops::machine
