// SPDX-License-Identifier: MIT
// Whether the system shows windows whatever the environment says: on Windows a process of
// an interactive session (not a service's) has its desktop; elsewhere the environment
// (DISPLAY, WAYLAND_DISPLAY) tells.
#pragma once

namespace drops::host::system {

bool interactive_desktop();

}  // namespace drops::host::system
