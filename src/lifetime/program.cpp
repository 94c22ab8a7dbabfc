#include "lifetime/program.h"

#include "screen/screen.h"

namespace drops::lifetime {

int run_program(platform::Machine& machine) {
  screen::Screen screen(machine);
  screen::clear_screen(screen, -1);
  return 0;
}

}  // namespace drops::lifetime
