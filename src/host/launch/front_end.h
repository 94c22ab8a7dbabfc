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

}  // namespace drops::host
