// SPDX-License-Identifier: MIT
#include "program/screen/screen.h"

#include "machine/machine.h"
#include "program/numeric/runtime_error.h"

namespace drops::screen {

void clear_screen(Screen& screen, std::int16_t mode) {
  machine::Machine& machine = screen.machine();
  machine.charge(machine.costs().service_call);
  if (mode != -1) throw RuntimeError{5};
  screen.begin_operation();

  screen.text().clear_window_rows();

  GraphicsPlane& plane = screen.graphics();
  const Viewport& view = plane.viewport();
  machine.graphics().line({view.x1, view.y1, view.x2, view.y2, kBackgroundColour, 2, 0, 0xFFFF});
  plane.set_viewport(view);
  plane.set_last_point(view.centre());

  screen.text().clear_last_row();
  screen.text().home_cursor();
}

}  // namespace drops::screen
