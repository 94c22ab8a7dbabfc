// SPDX-License-Identifier: MIT
// The terminal as the keyboard of a headless run: its raw mode, and what is typed read
// without waiting, as the bytes an xterm sends (a Windows console's key events, read with
// ReadConsoleInputW, are written as those bytes).
#pragma once

#include <cstdint>
#include <string>

namespace drops::host::system {

// Puts the terminal on `fd` in raw mode: every key as it is typed, unechoed, Ctrl+C still
// the way out. False, and nothing changed, when `fd` is not a terminal, the process is in
// the background of its shell, or the terminal refuses.
bool enter_raw_mode(int fd);
// Gives the terminal the settings it had before enter_raw_mode. Async-signal-safe.
void leave_raw_mode() noexcept;

enum class TerminalRead : std::uint8_t {
  kBytes,    // some bytes were read; there may be more
  kNothing,  // nothing is waiting
  kEnded,    // the terminal has gone away: no more will come
};
// Reads one batch of what was typed into `bytes` (replacing what it held), without waiting.
TerminalRead read_terminal(int fd, std::string& bytes);
// Waits up to `milliseconds` for something to read.
void wait_for_terminal(int fd, int milliseconds);

}  // namespace drops::host::system
