#include "host/front_end.h"

#include <cstdio>
#include <cstdlib>

#include "host/headless.h"

namespace drops::host {

bool display_available() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

std::unique_ptr<RunHost> make_front_end(const Options& options) {
  if (!options.headless) {
    if (!display_available()) {
      std::fputs("drops: no display; running headless\n", stderr);
    }
    // The window front end goes here: with a display it is made instead of the headless
    // one (falling back to headless, with a message, when it cannot open).
  }
  return std::make_unique<HeadlessHost>(options);
}

}  // namespace drops::host
