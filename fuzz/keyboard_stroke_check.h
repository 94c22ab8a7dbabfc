// SPDX-License-Identifier: MIT
// What every key stroke made from a fuzzer's bytes must be, whoever made it: one the
// keyboard has (a character, a pair only after a Shift-JIS lead byte, F1..F10, an editing
// key). Anything else aborts, for the fuzzer to report.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "machine/keyboard.h"
#include "machine/shift_jis.h"

namespace drops::fuzz {

[[noreturn]] inline void keys_fault(const char* what) {
  std::fprintf(stderr, "fuzz fault: %s\n", what);
  std::abort();
}

inline void check_keyboard_stroke(const machine::KeyStroke& stroke) {
  using machine::Key;
  switch (stroke.key) {
    case Key::kCharacter:
      if (stroke.trail != 0 && !machine::is_shift_jis_lead(stroke.character)) {
        keys_fault("a pair without a lead byte");
      }
      break;
    case Key::kFunction:
      if (stroke.number < 1 || stroke.number > 10) keys_fault("a function key number");
      break;
    default:
      if (stroke.key > Key::kNfer) keys_fault("no such key");
      break;
  }
}

}  // namespace drops::fuzz
