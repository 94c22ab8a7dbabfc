// SPDX-License-Identifier: MIT
// The keyboard: keys pressed by the host (now, or at a scheduled virtual time) go into the
// BIOS type-ahead buffer; the shift state byte (0000:053Ah) tells GRPH and CTRL held; the
// function-key table of interrupt DCh says what the console makes of function and editing
// keys.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>

#include "machine/clock.h"

namespace drops::machine {

class Machine;

// The keys of the PC-98 keyboard that the program can tell apart.
enum class Key : std::uint8_t {
  kCharacter,  // a character key (Esc is character 1Bh), or a Shift-JIS pair
  kFunction,   // F1..F10: `number` 1..10
  kUp,
  kDown,
  kLeft,
  kRight,
  kInsert,
  kDelete,
  kRollUp,
  kRollDown,
  kHomeClear,
  kHelp,
  // XFER and NFER: keys of their own, for which the function-key table defines nothing,
  // so the console gives no character for them.
  kXfer,
  kNfer,
};

struct KeyStroke {
  Key key = Key::kCharacter;
  std::uint8_t character = 0;  // kCharacter: the code; a Shift-JIS lead byte when trail != 0
  std::uint8_t trail = 0;      // kCharacter: the second byte of a Shift-JIS character
  std::uint8_t number = 0;     // kFunction: 1..10
  bool shift = false;
  bool grph = false;  // held while the key is pressed
  bool ctrl = false;
  bool operator==(const KeyStroke&) const = default;
};

// Bits of the shift state byte at 0000:053Ah.
inline constexpr std::uint8_t kShiftStateShift = 0x01;
inline constexpr std::uint8_t kShiftStateGrph = 0x08;
inline constexpr std::uint8_t kShiftStateCtrl = 0x10;

// The editing keys in the order of the function-key table.
enum class EditingKey : std::uint8_t {
  kRollUp,
  kRollDown,
  kInsert,
  kDelete,
  kUp,
  kLeft,
  kRight,
  kDown,
  kHomeClear,
  kHelp,
  kShiftHomeClear,
};

// What interrupt DCh CL = 0Ch / 0Dh with AX = 0 read and write: every key's definition as
// a NUL-terminated byte string, F1..F10 then SHIFT + F1..F10 in 16 bytes each, then the
// eleven editing keys in 6 bytes each.
struct FunctionKeyTable {
  static constexpr int kFunctionKeys = 20;
  static constexpr int kFunctionKeyBytes = 16;
  static constexpr int kEditingKeys = 11;
  static constexpr int kEditingKeyBytes = 6;

  std::array<std::array<std::uint8_t, kFunctionKeyBytes>, kFunctionKeys> function_keys{};
  std::array<std::array<std::uint8_t, kEditingKeyBytes>, kEditingKeys> editing_keys{};

  // index 0..9: F1..F10, 10..19: SHIFT + F1..F10.
  std::span<const std::uint8_t> function_key(int index) const;
  std::span<const std::uint8_t> editing_key(EditingKey key) const;
  // Stores `bytes` (at most 15 for a function key, 5 for an editing key; longer ones are
  // cut) followed by NUL.
  void set_function_key(int index, std::span<const std::uint8_t> bytes);
  void set_editing_key(EditingKey key, std::span<const std::uint8_t> bytes);

  bool operator==(const FunctionKeyTable&) const = default;
};

// The definitions MS-DOS has when the program starts.
FunctionKeyTable system_function_keys();

class Keyboard {
 public:
  // The BIOS type-ahead buffer's entries; a key pressed while it is full is lost.
  static constexpr int kBufferEntries = 16;

  explicit Keyboard(Machine& machine);
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // A key pressed now (window, terminal).
  void press(const KeyStroke& stroke);
  // A key that will be pressed at virtual time `at` (a --keys script); keys are kept in
  // the order of their times, ties in the order given.
  void schedule(Cycles at, const KeyStroke& stroke);
  // Says that no key will be pressed after those already given or scheduled (a script,
  // or the end of redirected input): a wait for a key that can never come ends the run.
  void close_input() { input_closed_ = true; }
  // Input is closed and every scheduled key has arrived.
  bool no_key_can_come() const;

  // GRPH and CTRL held right now, as the window reports them.
  void set_held_modifiers(bool grph, bool ctrl);

  // The BIOS side, as the console driver uses it.
  int keys_waiting() const { return static_cast<int>(buffer_.size()); }
  // Takes the oldest key from the buffer. Its GRPH and CTRL stay held in the shift state
  // until release_taken_key(): the console calls that once it has delivered the key's
  // last byte and is asked for another.
  std::optional<KeyStroke> take();
  void release_taken_key() { taken_modifiers_ = 0; }
  // Empties the buffer (the console's flush).
  void flush();
  // The shift state byte at 0000:053Ah; costs one memory access.
  std::uint8_t shift_state();

  // Interrupt DCh, CL = 0Ch / 0Dh, AX = 0: read / write all definitions.
  FunctionKeyTable read_function_keys();
  void write_function_keys(const FunctionKeyTable& table);
  const FunctionKeyTable& function_keys() const { return function_keys_; }

 private:
  void deliver_arrivals();
  void schedule_next_arrival();
  static std::uint8_t modifier_bits(const KeyStroke& stroke);

  Machine& machine_;
  bool input_closed_ = false;
  std::deque<KeyStroke> buffer_;
  std::multimap<Cycles, KeyStroke> scheduled_;
  std::uint8_t held_modifiers_ = 0;   // reported by the host
  std::uint8_t taken_modifiers_ = 0;  // of the key the console is delivering
  FunctionKeyTable function_keys_;
};

}  // namespace drops::machine
