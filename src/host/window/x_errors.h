// SPDX-License-Identifier: MIT
// Errors the X server reports for the window's requests (a window destroyed by another
// client, a picture put while the window shrank). Xlib's own handler prints the error and
// ends the process at once with exit status 1, before any output is written; here each is
// noted instead, and the window ends the run at its next refresh as when it is closed.
#pragma once

#include <optional>
#include <string>

struct SDL_Window;

namespace drops::host {

// Puts the handler in place of Xlib's; nothing where there is no Xlib. Before SDL's video
// starts, which then passes every error on to it.
void catch_x_errors();

// For the window's display, once it is open: a lost connection to the X server (the
// server gone, the window's client killed) no longer ends the process inside Xlib; it is
// noted, and the window ends the run with every output written. Nothing where the window
// is not on X or Xlib cannot go on after the loss.
void catch_x_connection_loss(SDL_Window* window);
bool x_connection_lost();

// The first error noted since the last call, described ("BadValue, request 130.3"); none
// when there was none.
std::optional<std::string> take_x_error();

}  // namespace drops::host
