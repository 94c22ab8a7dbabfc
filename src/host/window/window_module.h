// SPDX-License-Identifier: MIT
// The window as a module of its own (drops-window.so, see host/outputs/modules.h): the
// program loads it, and SDL2 with it, only when a run wants a window.
#pragma once

#include <string>

#include "host/cli/options.h"
#include "host/run/run_host.h"

namespace drops::host {

// Opens the window (see WindowHost::open): the caller owns the host; nullptr with `error`.
using OpenWindow = RunHost* (*)(const Options& options, std::string& error);
inline constexpr const char* kOpenWindow = "drops_open_window";

// Shows `text` in a message box of the desktop with `title`, until it is closed; false when
// none can be shown.
using ShowMessage = bool (*)(const std::string& title, const std::string& text);
inline constexpr const char* kShowMessage = "drops_show_message";

}  // namespace drops::host
