// A key of the PC-98 keyboard pressed at a virtual time: a script's (--keys), or one a
// person typed, kept for replays.
#pragma once

#include "platform/clock.h"
#include "platform/keyboard.h"

namespace drops::api {

struct ScheduledKey {
  platform::Cycles at = 0;  // virtual time of the press
  platform::KeyStroke stroke;
  bool operator==(const ScheduledKey&) const = default;
};

}  // namespace drops::api
