// SPDX-License-Identifier: MIT
// Readable key strokes in test failures.
#pragma once

#include <ostream>

#include "machine/keyboard.h"

namespace drops::machine {

inline void PrintTo(const KeyStroke& stroke, std::ostream* out) {
  static constexpr const char* kKeyNames[] = {"char",  "f",    "up",   "down",   "left",
                                              "right", "ins",  "del",  "rollup", "rolldown",
                                              "home",  "help", "xfer", "nfer"};
  *out << "{" << kKeyNames[static_cast<int>(stroke.key)];
  if (stroke.key == Key::kCharacter) *out << " " << std::hex << int{stroke.character};
  if (stroke.trail != 0) *out << " " << std::hex << int{stroke.trail};
  if (stroke.key == Key::kFunction) *out << std::dec << int{stroke.number};
  if (stroke.shift) *out << " shift";
  if (stroke.grph) *out << " grph";
  if (stroke.ctrl) *out << " ctrl";
  *out << std::dec << "}";
}

}  // namespace drops::machine
