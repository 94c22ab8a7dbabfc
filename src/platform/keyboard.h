// The keyboard: keys pressed by the host (now, or at a scheduled virtual time) go into the
// BIOS type-ahead buffer; the shift state byte (0000:053Ah) tells GRPH and CTRL held; the
// function-key table of interrupt DCh says what the console makes of function and editing
// keys.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace drops::platform {

class Machine;

// The keys of the PC-98 keyboard that the program can tell apart.
enum class Key : std::uint8_t {
  kCharacter,   // a character key (Esc is character 1Bh), or a Shift-JIS pair
  kFunction,    // F1..F10: `number` 1..10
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
};

struct KeyStroke {
  Key key = Key::kCharacter;
  std::uint8_t character = 0;   // kCharacter: the code; a Shift-JIS lead byte when trail != 0
  std::uint8_t trail = 0;       // kCharacter: the second byte of a Shift-JIS character
  std::uint8_t number = 0;      // kFunction: 1..10
  bool shift = false;
  bool grph = false;            // held while the key is pressed
  bool ctrl = false;
  bool operator==(const KeyStroke&) const = default;
};

class Keyboard {
 public:
  explicit Keyboard(Machine& machine);

  // A key pressed now (window, terminal).
  void press(const KeyStroke& stroke);
  // A key that will be pressed at virtual time `at` (a --keys script); keys are kept in
  // the order of their times, ties in the order given.
  void schedule(Cycles at, const KeyStroke& stroke);
  // Says that no key will be pressed after those already given or scheduled (a script,
  // or the end of redirected input): a wait for a key that can never come ends the run.
  void close_input() { input_closed_ = true; }
  bool no_key_can_come() const;

  // GRPH and CTRL held right now, as the window reports them.
  void set_held_modifiers(bool grph, bool ctrl);

 private:
  [[maybe_unused]] Machine& machine_;
  bool input_closed_ = false;
};

}  // namespace drops::platform
