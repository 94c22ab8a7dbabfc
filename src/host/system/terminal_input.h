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

// Suspension as in every terminal program: from watch_suspend() on, Ctrl+Z and SIGTSTP are
// noted rather than stopping the process at once (take_suspend_request), for the caller to
// put the terminal back as it was and then stop_process(); a SIGCONT after any stop is
// noted too (take_continued), for the caller to take the terminal again and redraw.
// watch_suspend() is false, and Ctrl+Z stays a key, where SIGTSTP is ignored (a shell
// without job control) or there is no such signal (Windows). Call before enter_raw_mode.
bool watch_suspend();
void unwatch_suspend();
bool take_suspend_request();
bool take_continued();
// Stops the process as SIGTSTP's default action does; returns once it is continued.
void stop_process();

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
