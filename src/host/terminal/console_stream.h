// SPDX-License-Identifier: MIT
// The emulated console's bytes on the host's standard output: Shift-JIS converted to UTF-8
// (or left as they are with --console-encoding shift-jis). As the view of the console
// screen it also drops the console's escape sequences (ESC [ ... final byte), which would
// move the host terminal's cursor or change its modes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/terminal/console_encoding.h"

namespace drops::host {

class ConsoleStream {
 public:
  ConsoleStream(ConsoleEncoding encoding, bool drop_escape_sequences, int fd = 1);

  void write(std::span<const std::uint8_t> bytes);
  // The end of the output: a lead byte still waiting for its trail byte is written.
  void finish();

  // The error of a write that failed, 0 when none did. A reader that went away (a closed
  // pipe) is no failure: the output ends there.
  int failure() const { return failure_; }
  // Ends the line the text written so far leaves unfinished (a prompt that a seek back
  // left behind), for what comes next to start on a line of its own.
  void end_line() {
    if (!at_line_start_) put("\n");
  }
  // Whether the text written so far ends a line (or there is none).
  bool at_line_start() const { return at_line_start_; }

  // The text that `bytes` become, without writing it (for tests).
  std::string convert(std::span<const std::uint8_t> bytes);

 private:
  void put(const std::string& text);

  ConsoleEncoding encoding_;
  bool drop_escape_sequences_;
  int fd_;
  std::unique_ptr<ConsoleEncoder> encoder_;
  enum class State : std::uint8_t { kText, kEscape, kSequence } state_ = State::kText;
  bool broken_ = false;  // a write failed: nothing more is written
  int failure_ = 0;
  bool at_line_start_ = true;
};

}  // namespace drops::host
