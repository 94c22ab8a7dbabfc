// SPDX-License-Identifier: MIT
// Keys from the terminal for a headless run: standard input in raw mode (no echo, no line
// editing; Ctrl+C still interrupts), read without waiting and decoded into key strokes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "machine/keyboard.h"
#include "session/hotkeys.h"

namespace drops::host {

// What a terminal sends for key presses, as key strokes: characters as themselves (the
// Backspace key's 7Fh as BS, 08h), Esc alone as Esc, the escape sequences of xterm and
// the Linux console for the cursor keys, F1..F10, Insert, Delete, Page Down and Page Up
// (ROLL UP and ROLL DOWN), Home (HOME/CLR) and End (HELP), with Shift, Alt (GRPH) and Ctrl
// where the sequence carries them, and UTF-8 text as Shift-JIS characters. An escape
// sequence or a UTF-8 character cut off at the end of one read is completed by the next;
// an Esc at the end of a read is a press of Esc.
//
// F11 and F12, which the PC-98 keyboard lacks, alone or with Shift, Ctrl or both, are the
// host's own keys (a headless run's player controls): kept aside, never given as keys.
using session::TerminalHotkey;

class TerminalKeyDecoder {
 public:
  std::vector<machine::KeyStroke> feed(std::span<const std::uint8_t> bytes);
  // The host's keys fed since the last call, in order.
  std::vector<TerminalHotkey> take_hotkeys();

 private:
  std::string pending_;
  std::vector<TerminalHotkey> hotkeys_;
};

// The keys of one read on its own.
std::vector<machine::KeyStroke> decode_terminal_keys(std::span<const std::uint8_t> bytes);

// Puts the terminal on `fd` in raw mode for the object's lifetime; does nothing when `fd`
// is not a terminal, the process is not in its foreground group, or another
// TerminalRawMode is active. The settings are also restored
// at exit() and by restore_terminal(). Ctrl+Z suspends, as in every terminal program
// (TerminalKeySource::suspend_if_asked).
class TerminalRawMode {
 public:
  explicit TerminalRawMode(int fd);
  ~TerminalRawMode();
  TerminalRawMode(const TerminalRawMode&) = delete;
  TerminalRawMode& operator=(const TerminalRawMode&) = delete;

  bool active() const { return active_; }
  // The terminal's own settings back for a while (a suspended run), then raw mode again.
  // resume() is false, and is to be called again later, while the process is in the
  // background of its shell (the terminal is the foreground's).
  void suspend();
  bool resume();

 private:
  int fd_;
  bool active_ = false;
  bool suspended_ = false;
};

// Gives the terminal its saved settings back. Async-signal-safe: a SIGINT or SIGTERM
// handler calls it. Does nothing when no raw mode is active.
void restore_terminal() noexcept;

// The terminal as the keyboard of a headless run.
class TerminalKeySource {
 public:
  explicit TerminalKeySource(int fd = 0);

  // Whether `fd` is a terminal that now is in raw mode.
  bool active() const { return raw_mode_.active(); }
  // The terminal has gone away (hang-up): no key will come from it any more.
  bool ended() const { return ended_; }

  // Everything typed since the last call, without waiting.
  std::vector<machine::KeyStroke> read_available();
  // The host's keys among it (see TerminalKeyDecoder).
  std::vector<TerminalHotkey> take_hotkeys() { return decoder_.take_hotkeys(); }
  // Waits up to `milliseconds` for something to read (a paused run's idle wait).
  void wait_for_input(int milliseconds) const;
  // The same, pressed on the keyboard.
  void pump(machine::Keyboard& keyboard);
  // After Ctrl+Z or SIGTSTP: `before_stop` runs (the caller's status line taken off), the
  // terminal gets its own settings back and the process stops; once it goes on, raw mode
  // again. True when the process went on after a stop (this one, or one it was not asked
  // for, such as SIGSTOP): the caller draws its status again.
  bool suspend_if_asked(const std::function<void()>& before_stop);

 private:
  int fd_;
  TerminalRawMode raw_mode_;
  TerminalKeyDecoder decoder_;
  bool ended_ = false;
  bool waiting_for_foreground_ = false;  // suspended, then continued in the background
};

}  // namespace drops::host
