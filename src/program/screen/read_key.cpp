// SPDX-License-Identifier: MIT
#include "program/screen/read_key.h"

#include <array>
#include <optional>
#include <string>

#include "machine/machine.h"
#include "machine/shift_jis.h"

namespace drops::screen {

namespace {

constexpr std::uint8_t kFunctionKeyPrefix = 0x80;
constexpr std::uint8_t kEditingKeyPrefix = 0xFF;
constexpr std::uint8_t kHelpCode = 0x01;
constexpr std::uint8_t kHelpTakenAs = 0x0E;
constexpr std::uint8_t kNoWait = 0xFF;  // DL of function 06h: input

// Keys that GRPH turns into nothing: Esc, BS, TAB and CR.
bool discarded_with_grph(std::uint8_t character) {
  return character == 0x1B || character == 0x08 || character == 0x09 || character == 0x0D;
}

struct KeyCode {
  std::uint8_t first;
  std::uint8_t second;
  std::uint8_t key_number;
};

// The editing keys' codes and their key numbers.
constexpr std::array<KeyCode, 10> kEditingKeys{{
    {kEditingKeyPrefix, 0x1E, 0x48},  // up
    {kEditingKeyPrefix, 0x1D, 0x4B},  // left
    {kEditingKeyPrefix, 0x1C, 0x4D},  // right
    {kEditingKeyPrefix, 0x1F, 0x50},  // down
    {kEditingKeyPrefix, 0x12, 0x52},  // INS
    {kEditingKeyPrefix, 0x7F, 0x53},  // DEL
    {kEditingKeyPrefix, 0x18, 0x51},  // ROLL UP
    {kEditingKeyPrefix, 0x19, 0x49},  // ROLL DOWN
    {kEditingKeyPrefix, 0x0B, 0x47},  // HOME/CLR, SHIFT + HOME/CLR
    {kEditingKeyPrefix, 0x0E, 0x4F},  // HELP
}};

// The key number of a two-byte key code: F1..F10 (80h 20h..29h) are 3Bh..44h, SHIFT +
// F1..F10 (80h 2Ah..33h) 54h..5Dh, the editing keys as listed.
std::optional<std::uint8_t> key_number(std::uint8_t first, std::uint8_t second) {
  if (first == kFunctionKeyPrefix) {
    if (second >= 0x20 && second <= 0x29) return static_cast<std::uint8_t>(0x3B + second - 0x20);
    if (second >= 0x2A && second <= 0x33) return static_cast<std::uint8_t>(0x54 + second - 0x2A);
    return std::nullopt;
  }
  for (const KeyCode& code : kEditingKeys) {
    if (code.first == first && code.second == second) return code.key_number;
  }
  return std::nullopt;
}

TemporaryString key_result(machine::Machine& machine, StringSpace& strings,
                           std::span<const std::uint8_t> bytes) {
  machine.trace("key", {{"key", machine::TraceHex{std::string_view(
                                    reinterpret_cast<const char*>(bytes.data()), bytes.size())}}});
  return TemporaryString(strings, bytes);
}

TemporaryString read_redirected(machine::Machine& machine, StringSpace& strings) {
  machine::DosConsole& console = machine.console();
  std::array<std::uint8_t, 2> bytes{};
  if (console.read_handle(0, std::span(bytes).first(1)) == 0) throw EndOfInput{};
  std::size_t length = 1;
  if (machine::is_shift_jis_lead(bytes[0])) {
    // A lead byte at the very end of the input comes back alone.
    length += console.read_handle(0, std::span(bytes).subspan(1, 1));
  }
  return key_result(machine, strings, std::span(bytes).first(length));
}

}  // namespace

TemporaryString read_key(machine::Machine& machine, StringSpace& strings, bool stdin_is_console) {
  machine.charge(machine.costs().service_call);
  if (!stdin_is_console) return read_redirected(machine, strings);

  machine::DosConsole& console = machine.console();
  machine::Keyboard& keyboard = machine.keyboard();
  for (;;) {
    machine::ConsoleInput input = console.direct_console_io(kNoWait);
    if (!input.zero_flag && input.character == 0) input = console.direct_console_io(kNoWait);
    if (input.zero_flag) return TemporaryString();
    const std::uint8_t first = input.character;

    if (discarded_with_grph(first) && (keyboard.shift_state() & machine::kShiftStateGrph)) {
      continue;
    }
    if (first == kFunctionKeyPrefix || first == kEditingKeyPrefix) {
      std::uint8_t second = console.direct_input();
      if (first == kEditingKeyPrefix && second == kHelpCode) second = kHelpTakenAs;
      if (first == kEditingKeyPrefix &&
          (keyboard.shift_state() & (machine::kShiftStateGrph | machine::kShiftStateCtrl))) {
        continue;
      }
      // The twelve user key strings of F1..F10, SHIFT + F1 and SHIFT + F2 are all empty in
      // this program, so the code is translated at once.
      if (const std::optional<std::uint8_t> number = key_number(first, second)) {
        const std::uint8_t bytes[] = {0x00, *number};
        return key_result(machine, strings, bytes);
      }
      const std::uint8_t bytes[] = {first, second};  // a code with no key number: as it came
      return key_result(machine, strings, bytes);
    }
    if (machine::is_shift_jis_lead(first)) {
      const std::uint8_t bytes[] = {first, console.direct_input()};
      return key_result(machine, strings, bytes);
    }
    return key_result(machine, strings, {&first, 1});
  }
}

}  // namespace drops::screen
