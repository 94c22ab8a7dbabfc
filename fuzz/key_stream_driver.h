// SPDX-License-Identifier: MIT
// A run of the keyboard poll and the MS-DOS console made from arbitrary bytes. Redirected:
// the bytes are standard input, and read_key must give them back in order, one byte or a
// Shift-JIS pair at a time, then the end of the input. On the console: key strokes of any
// kind typed ahead or arriving later, with modifiers held, definitions of any content,
// polls, waits, flushes and console output with escape sequences; a wait that no key can
// answer (a lead byte at the end of the input) ends the run. Anything else aborts, for the
// fuzzer to report. Shared by the fuzz target and the regression tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "fuzz_input.h"
#include "machine/machine.h"
#include "machine/shift_jis.h"
#include "program/numeric/runtime_error.h"
#include "program/screen/console_setup.h"
#include "program/screen/read_key.h"
#include "program/screen/screen.h"
#include "program/screen/strings.h"

namespace drops::fuzz {

[[noreturn]] inline void key_stream_fault(const char* what, int detail = 0) {
  std::fprintf(stderr, "fuzz fault: %s (%d)\n", what, detail);
  std::abort();
}

// Standard input from the fuzzer's bytes; standard output and the console kept.
class KeyStreamHost : public machine::HostInterface {
 public:
  explicit KeyStreamHost(std::span<const std::uint8_t> input) : input_(input) {}
  bool read_stdin_byte(std::uint8_t& byte) override {
    if (position_ >= input_.size()) return false;
    byte = input_[position_++];
    return true;
  }
  void write_stdout(std::span<const std::uint8_t> bytes) override { stdout_bytes += bytes.size(); }
  void on_console_output(std::span<const std::uint8_t> bytes) override {
    console_bytes += bytes.size();
  }
  std::size_t stdout_bytes = 0;
  std::size_t console_bytes = 0;

 private:
  std::span<const std::uint8_t> input_;
  std::size_t position_ = 0;
};

enum class KeyOperation : std::uint8_t {
  kPress,
  kSchedule,
  kHoldModifiers,
  kPoll,
  kPollAll,
  kWaitForByte,
  kFlushAndCall,
  kReadHandle,
  kConsoleOutput,
  kDefineKey,
  kCount,
};

inline machine::KeyStroke key_stroke(FuzzInput& in) {
  machine::KeyStroke stroke;
  stroke.key = static_cast<machine::Key>(in.byte() % (static_cast<int>(machine::Key::kNfer) + 1));
  stroke.character = in.byte();
  const std::uint8_t extra = in.byte();
  stroke.trail = (extra & 1) ? in.byte() : 0;
  stroke.number = static_cast<std::uint8_t>(extra >> 1 & 0x0F);  // 0..15: F1..F10 and beyond
  stroke.shift = (extra & 0x20) != 0;
  stroke.grph = (extra & 0x40) != 0;
  stroke.ctrl = (extra & 0x80) != 0;
  return stroke;
}

class KeyStreamRun {
 public:
  // The first byte chooses the setting: bit 0 standard input redirected, bit 1 a
  // 20-line console, bit 2 standard output redirected, bit 3 the system's own function
  // keys kept instead of the program's.
  KeyStreamRun(std::span<const std::uint8_t> bytes)
      : in_(bytes), setting_(in_.byte()), host_(bytes.subspan(bytes.empty() ? 0 : 1)) {
    machine::MachineConfig config;
    config.stdin_is_console = (setting_ & 1) == 0;
    config.text_lines = (setting_ & 2) ? 20 : 25;
    config.stdout_is_console = (setting_ & 4) == 0;
    machine_ = std::make_unique<machine::Machine>(config, &host_);
    screen_ = std::make_unique<screen::Screen>(*machine_);
    strings_ = std::make_unique<screen::StringSpace>(*machine_);
    saved_ = screen::set_up_console(*screen_);
    screen_->set_up_graphics();
    if ((setting_ & 8) == 0) screen::set_up_text_and_keys(*screen_, saved_);
    // Every key of the run is given by the bytes: a wait no key can answer ends the run.
    machine_->keyboard().close_input();
  }

  void run(int max_operations) {
    try {
      if (!machine_->config().stdin_is_console) {
        run_redirected();
      } else {
        for (int i = 0; i < max_operations && !in_.empty(); ++i) step();
        poll_all();
      }
    } catch (const machine::HostEndRequest&) {
      // A wait for a key that cannot come: the run ends here, as the console says.
    } catch (const RuntimeError& error) {
      key_stream_fault("a run-time error from the keyboard", error.number);
    }
  }

  int polls_with_key() const { return polls_with_key_; }

 private:
  // The bytes after the setting, back from read_key in order.
  void run_redirected() {
    const std::span<const std::uint8_t> input = in_.take(in_.remaining());
    std::size_t position = 0;
    for (;;) {
      std::vector<std::uint8_t> key;
      try {
        key = poll();
      } catch (const screen::EndOfInput&) {
        break;
      }
      if (key.empty() || key.size() > 2)
        key_stream_fault("a redirected key of this length", static_cast<int>(key.size()));
      if (key.size() == 2 && !machine::is_shift_jis_lead(key[0]))
        key_stream_fault("a pair without a lead byte", key[0]);
      for (const std::uint8_t byte : key) {
        if (position >= input.size() || input[position] != byte)
          key_stream_fault("a byte not the input's", byte);
        ++position;
      }
    }
    if (position != input.size())
      key_stream_fault("the input ended early", static_cast<int>(position));
  }

  std::vector<std::uint8_t> poll() {
    screen::ByteString key_text;
    screen::assign_string(
        *strings_, screen::read_key(*machine_, *strings_, machine_->config().stdin_is_console),
        key_text);
    if (strings_->temporaries() != 0)
      key_stream_fault("a poll left a temporary", strings_->temporaries());
    if (key_text.length() > 0) ++polls_with_key_;
    return {key_text.bytes().begin(), key_text.bytes().end()};
  }

  // Polls until no key is waiting.
  void poll_all() {
    for (int guard = 0; guard < 4096; ++guard) {
      if (poll().empty()) return;
    }
    key_stream_fault("polls that never run dry");
  }

  void step() {
    machine::Keyboard& keyboard = machine_->keyboard();
    machine::DosConsole& console = machine_->console();
    switch (static_cast<KeyOperation>(in_.byte() % static_cast<int>(KeyOperation::kCount))) {
      case KeyOperation::kPress:
        keyboard.press(key_stroke(in_));
        break;
      case KeyOperation::kSchedule: {
        const machine::Cycles delay = in_.uint16() * machine::Cycles{64};
        keyboard.schedule(machine_->now() + delay, key_stroke(in_));
        break;
      }
      case KeyOperation::kHoldModifiers: {
        const std::uint8_t held = in_.byte();
        keyboard.set_held_modifiers((held & 1) != 0, (held & 2) != 0);
        break;
      }
      case KeyOperation::kPoll: {
        const std::vector<std::uint8_t> key = poll();
        if (key.size() > 2)
          key_stream_fault("a key string this long", static_cast<int>(key.size()));
        break;
      }
      case KeyOperation::kPollAll:
        poll_all();
        break;
      case KeyOperation::kWaitForByte:
        if (in_.flag()) {
          console.direct_input();
        } else {
          console.input_without_echo();
        }
        break;
      case KeyOperation::kFlushAndCall: {
        const std::uint8_t function = in_.byte();
        console.flush_and_call(function, in_.byte());
        break;
      }
      case KeyOperation::kReadHandle: {
        std::array<std::uint8_t, 8> buffer{};
        const int handle = in_.byte() % 3;
        const std::size_t count = in_.byte() % (buffer.size() + 1);
        if (console.read_handle(handle, std::span(buffer).first(count)) > count) {
          key_stream_fault("read more than asked");
        }
        break;
      }
      case KeyOperation::kConsoleOutput: {
        const std::uint8_t how = in_.byte();
        for (const std::uint8_t byte : in_.take(in_.byte() % 64)) {
          if (how % 3 == 0) console.fast_output(byte);
          if (how % 3 == 1) console.character_output(byte);
          if (how % 3 == 2 && byte != 0xFF) console.direct_console_io(byte);
        }
        break;
      }
      case KeyOperation::kDefineKey: {
        machine::FunctionKeyTable table = keyboard.read_function_keys();
        const std::uint8_t which = in_.byte();
        const std::span<const std::uint8_t> bytes = in_.take(in_.byte() % 20);
        if (which & 0x80) {
          table.set_editing_key(
              static_cast<machine::EditingKey>(which % machine::FunctionKeyTable::kEditingKeys),
              bytes);
        } else {
          table.set_function_key(which % machine::FunctionKeyTable::kFunctionKeys, bytes);
        }
        keyboard.write_function_keys(table);
        break;
      }
      case KeyOperation::kCount:
        break;
    }
  }

  FuzzInput in_;
  std::uint8_t setting_;
  KeyStreamHost host_;
  std::unique_ptr<machine::Machine> machine_;
  std::unique_ptr<screen::Screen> screen_;
  std::unique_ptr<screen::StringSpace> strings_;
  screen::ConsoleSaved saved_;
  int polls_with_key_ = 0;
};

inline void run_key_stream(std::span<const std::uint8_t> bytes) {
  KeyStreamRun run(bytes);
  run.run(512);
}

}  // namespace drops::fuzz
