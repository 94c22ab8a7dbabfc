#include "screen/screen.h"

namespace drops::screen {

void Screen::begin_operation() {
  if (first_operation_done_) return;
  first_operation_done_ = true;
}

void clear_screen(Screen& screen, std::int16_t /*mode*/) { screen.begin_operation(); }

}  // namespace drops::screen
