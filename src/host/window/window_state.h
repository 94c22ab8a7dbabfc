// SPDX-License-Identifier: MIT
// What the window remembers between runs, as players do: the volume, mute, fullscreen, the
// window's scale and position. Kept in $XDG_STATE_HOME/drops/window.state (or
// ~/.local/state/drops/window.state), one "key = value" a line, written by the program
// alone and never in the settings file a person writes; what the command line or the
// settings file gives wins over it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace drops::host {

struct WindowState {
  std::optional<int> volume;  // percent
  std::optional<bool> mute;
  std::optional<bool> fullscreen;
  std::optional<int> scale;  // the window's size in multiples of 640 x 400
  std::optional<int> x, y;   // the window's position on the desktop
  bool operator==(const WindowState&) const = default;
};

// The state file's path from the environment's XDG_STATE_HOME and HOME ("" when neither).
std::string window_state_path(std::optional<std::string_view> state_home,
                              std::optional<std::string_view> home);
// This system's state file, from the process's environment (on Windows
// %LOCALAPPDATA%\drops\window.state).
std::string user_window_state_path();

// The state in `text`; lines it does not know, or values out of range, are left out.
WindowState parse_window_state(std::string_view text);
std::string format_window_state(const WindowState& state);

// Reads the file (nothing when there is none, or it is no small regular file).
WindowState load_window_state(const std::string& path);
// Why the state may not be written where the environment puts it ("" when it may): the
// folder it would be in (XDG_STATE_HOME, or HOME) belongs to another user than the one the
// program runs as.
std::string window_state_home_refusal();
// Writes the file whole, making its folder, but only where window_state_home_refusal()
// allows and only over a regular file (never through a link, never into a FIFO); false with
// `error` when it cannot.
bool save_window_state(const std::string& path, const WindowState& state, std::string& error);

}  // namespace drops::host
