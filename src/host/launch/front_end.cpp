// SPDX-License-Identifier: MIT
#include "host/launch/front_end.h"

#include <cstdio>
#include <cstdlib>

#include "host/outputs/modules.h"
#include "host/run/headless.h"
#include "host/system/desktop.h"
#include "host/system/language.h"
#include "host/system/streams.h"
#include "host/terminal/shown_text.h"
#include "host/window/window_module.h"

namespace drops::host {

namespace {

// A message on standard error, shown as untrusted text is.
void report(const std::string& message) {
  // For a person: on Windows in UTF-16 to a console, in its code page redirected.
  system::write_text(2, error_report(message));
}

}  // namespace

bool display_available() {
  if (system::interactive_desktop()) return true;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    if (value && *value) return true;
  }
  return false;
}

std::unique_ptr<RunHost> make_front_end(Options& options) {
  if (!options.headless) {
    if (!display_available()) {
      system::write_text(2, tr("drops: no display; running headless\n"));
    } else {
      std::string error;
      // The window's module, and SDL2 with it, are loaded only here.
      const auto open =
          reinterpret_cast<OpenWindow>(module_symbol(kWindowModule, kOpenWindow, error));
      if (open) {
        if (RunHost* window = open(options, error)) return std::unique_ptr<RunHost>(window);
      }
      report(tr_format("no window ({}); running headless", error));
    }
  }
  options = without_settings_file(options);
  return std::make_unique<HeadlessHost>(options);
}

}  // namespace drops::host
