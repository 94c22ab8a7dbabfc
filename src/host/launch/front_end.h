// SPDX-License-Identifier: MIT
// The choice of front end for a run.
#pragma once

#include <memory>

#include "host/cli/options.h"
#include "host/run/run_host.h"

namespace drops::host {

// Whether the host has a display a window could open on.
bool display_available();

// The window when one can be shown and --headless is not given, otherwise headless; a run
// that wanted a window and has no display says so once on standard error, and `options`
// lose what the settings file gave (only a window takes it). The host keeps `options`.
std::unique_ptr<RunHost> make_front_end(Options& options);

// A refusal (`text`, already on standard error) also in a message box of the desktop when
// no one would read standard error: the program was started from a desktop launcher (its
// standard error the system journal or the null device, not a terminal, file or pipe), a
// display is there, and the run was not to be headless.
void show_refusal_on_desktop(const std::string& text, bool headless);

}  // namespace drops::host
