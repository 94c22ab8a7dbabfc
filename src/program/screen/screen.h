// SPDX-License-Identifier: MIT
// Both planes together, and the once-per-run work of the first operation on either.
#pragma once

#include <cstdint>

#include "program/screen/graphics_plane.h"
#include "program/screen/text_plane.h"

namespace drops::machine {
class Machine;
}

namespace drops::screen {

class Screen {
 public:
  explicit Screen(machine::Machine& machine)
      : machine_(machine), graphics_(machine), text_(machine) {}
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  machine::Machine& machine() { return machine_; }
  GraphicsPlane& graphics() { return graphics_; }
  TextPlane& text() { return text_; }

  // `WZGRPNEC` in the environment: the graphics are neither cleared at start nor reset
  // at the end. Start-up sets it before the screen set-up.
  bool keep_graphics() const { return graphics_.keep_graphics(); }
  void set_keep_graphics(bool keep) { graphics_.set_keep_graphics(keep); }

  // Start-up: the graphics plane's set-up (GraphicsPlane::set_up).
  void set_up_graphics() { graphics_.set_up(); }

  // Every operation on a plane or on the text cursor calls this first; the first call of
  // the run does the full reset and installs the default palette.
  void begin_operation() { graphics_.begin_operation(); }
  bool first_operation_done() const { return graphics_.first_operation_done(); }

 private:
  machine::Machine& machine_;
  GraphicsPlane graphics_;
  TextPlane text_;
};

// Mode -1 (no mode): blanks the text plane and the graphics plane, last point at the
// viewport's centre, cursor home. Any other mode raises RuntimeError{5}.
void clear_screen(Screen& screen, std::int16_t mode);

}  // namespace drops::screen
