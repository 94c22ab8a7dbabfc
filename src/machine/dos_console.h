// SPDX-License-Identifier: MIT
// The MS-DOS console (interrupt 21h functions 02h, 06h, 07h, 08h, 0Ch and 3Fh on handle
// 0, and the fast output of interrupt 29h): key strokes become bytes through the
// function-key table; output goes onto the text plane at the hardware cursor, with the
// console's escape sequences, or to the redirected standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace drops::machine {

class Machine;
struct KeyStroke;

// Function 06h with DL = FFh: the character in AL, or the zero flag set when none waits.
struct ConsoleInput {
  std::uint8_t character = 0;
  bool zero_flag = true;
  bool operator==(const ConsoleInput&) const = default;
};

class DosConsole {
 public:
  explicit DosConsole(Machine& machine);
  DosConsole(const DosConsole&) = delete;
  DosConsole& operator=(const DosConsole&) = delete;

  // 06h: DL = FFh reads without waiting and without echo; any other DL is written to
  // standard output (the result is then empty).
  ConsoleInput direct_console_io(std::uint8_t dl);
  // 07h and 08h: wait for a byte, without echo. The wait runs in virtual time, so the
  // machine's events and scheduled keys still come; when no key can come any more it
  // throws HostEndRequest, so a run without a keyboard never hangs.
  std::uint8_t direct_input();
  std::uint8_t input_without_echo();
  // 0Ch: empties the type-ahead buffer, then runs function 06h (with `dl`), 07h or 08h;
  // other functions only flush and give zero.
  ConsoleInput flush_and_call(std::uint8_t function, std::uint8_t dl = 0xFF);
  // 02h: DL to standard output.
  void character_output(std::uint8_t dl);
  // 3Fh: reads up to buffer.size() bytes from a handle; the count read, 0 at the end of
  // the input. Handle 0 redirected reads the host's standard input; handle 0 on the
  // console waits for keys up to and including a CR. Other handles read nothing.
  std::size_t read_handle(int handle, std::span<std::uint8_t> buffer);
  // Interrupt 29h: one byte to the console device, never redirected.
  void fast_output(std::uint8_t al);

  // The console's line count (20 or 25) and whether it shows its function-key line.
  int lines() const { return lines_; }
  bool function_key_line_shown() const { return key_line_shown_; }
  // Whether the program is waiting for a key now (functions 07h, 08h, a read of the
  // console): a host paces such a wait in wall time when only a person can end it.
  bool waiting_for_key() const { return waiting_for_key_; }

 private:
  bool next_input_byte(std::uint8_t& byte);
  std::uint8_t wait_for_byte();
  void translate(const KeyStroke& stroke);
  void write_standard_output(std::uint8_t byte);
  void write_device(std::uint8_t byte);
  void put_character(std::uint8_t byte);
  void put_double_byte(std::uint8_t lead, std::uint8_t trail);
  void run_escape_sequence();
  void set_cursor(int row, int column);
  void carriage_return();
  void line_feed();
  int cursor_row() const;
  int cursor_column() const;

  Machine& machine_;
  std::deque<std::uint8_t> pending_input_;  // bytes of a key not yet delivered
  int lines_ = 25;
  bool key_line_shown_ = true;
  enum class OutputState : std::uint8_t { kText, kEscape, kSequence };
  OutputState output_state_ = OutputState::kText;
  std::vector<std::uint8_t> sequence_;  // after ESC [
  std::uint8_t lead_byte_ = 0;          // a Shift-JIS lead byte awaiting its trail
  bool waiting_for_key_ = false;
};

}  // namespace drops::machine
