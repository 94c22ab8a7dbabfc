// SPDX-License-Identifier: MIT
// A key of the PC-98 keyboard pressed at a virtual time: a script's (--keys), or one a
// person typed, kept for replays.
#pragma once

#include "machine/clock.h"
#include "machine/keyboard.h"

namespace drops::session {

struct ScheduledKey {
  machine::Cycles at = 0;  // virtual time of the press
  machine::KeyStroke stroke;
  bool operator==(const ScheduledKey&) const = default;
};

}  // namespace drops::session
