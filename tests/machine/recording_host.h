// SPDX-License-Identifier: MIT
// A host that keeps what the machine gives it (console bytes, standard output, trace
// events) and feeds a fixed redirected standard input.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "machine/host_interface.h"
#include "machine/machine.h"

namespace drops::machine::testing {

class RecordingHost : public HostInterface {
 public:
  explicit RecordingHost(std::string stdin_bytes = {}) : stdin_(std::move(stdin_bytes)) {}

  void on_console_output(std::span<const std::uint8_t> bytes) override {
    console.append(bytes.begin(), bytes.end());
  }
  bool read_stdin_byte(std::uint8_t& byte) override {
    if (stdin_position_ >= stdin_.size()) return false;
    byte = static_cast<std::uint8_t>(stdin_[stdin_position_++]);
    return true;
  }
  void write_stdout(std::span<const std::uint8_t> bytes) override {
    stdout_bytes.append(bytes.begin(), bytes.end());
  }
  bool tracing() const override { return true; }
  void on_trace(const TraceEvent& event) override {
    std::string line(event.event);
    for (const TraceField& field : event.fields) {
      line.append(" ").append(field.name).append("=");
      if (const auto* hex = std::get_if<TraceHex>(&field.value)) {
        for (unsigned char c : hex->bytes)
          line += "0123456789abcdef"[c >> 4], line += "0123456789abcdef"[c & 15];
      }
    }
    trace.push_back(line);
  }

  std::string console;       // what the console showed (escape sequences left out)
  std::string stdout_bytes;  // redirected standard output
  std::vector<std::string> trace;

 private:
  std::string stdin_;
  std::size_t stdin_position_ = 0;
};

// The characters of text row `row` (1-based), columns first..last, as single bytes.
inline std::string row_text(const Machine& machine, int row, int first = 1, int last = 80) {
  std::string text;
  for (int column = first; column <= last; ++column) {
    text += static_cast<char>(machine.text().code(text_cell(row, column)) & 0xFF);
  }
  return text;
}

// Machines that differ from the default in one setting.
inline MachineConfig with_text_lines(int lines) {
  MachineConfig config;
  config.text_lines = lines;
  return config;
}
inline MachineConfig with_redirected_input() {
  MachineConfig config;
  config.stdin_is_console = false;
  return config;
}
inline MachineConfig with_redirected_output() {
  MachineConfig config;
  config.stdout_is_console = false;
  return config;
}

inline KeyStroke character(std::uint8_t code) {
  return KeyStroke{.character = code};
}
inline KeyStroke function_key(int number, bool shift = false) {
  return KeyStroke{
      .key = Key::kFunction, .number = static_cast<std::uint8_t>(number), .shift = shift};
}
inline KeyStroke with_grph(KeyStroke stroke) {
  stroke.grph = true;
  return stroke;
}
inline KeyStroke with_ctrl(KeyStroke stroke) {
  stroke.ctrl = true;
  return stroke;
}

}  // namespace drops::machine::testing
