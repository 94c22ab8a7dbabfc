// SPDX-License-Identifier: MIT
// The front ends' own keys and what each does, one table for the window, the page and the
// terminal: in the window and on the page, combinations the program never reads (Alt+Enter,
// and Ctrl+Alt with a key, Pause alone too) by physical position (USB HID usages, as in
// the key table); on a terminal, F11 and F12, which the PC-98 keyboard lacks. Such a key
// is not given to the program. The player's actions are the session's (perform()); the
// others (fullscreen, screenshot, sound, recording) each front end does itself.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace drops::session {

enum class HostHotkey {
  kToggleFullscreen,
  kScreenshot,
  kToggleMute,
  kPause,          // pause or go on
  kStep,           // one refresh forward, while paused
  kSlower,         // half the speed, down to 1/4
  kFaster,         // twice the speed, up to 64
  kFastForward,    // unthrottled while held
  kBack,           // 10 s back
  kForward,        // 10 s on
  kPreviousCycle,  // back to the start of this cycle (or the one before)
  kNextCycle,      // on to the start of the next cycle
  kNextLanding,    // on to the next landing
  kRestart,        // back to the start
  kVolumeDown,     // 10 % down
  kVolumeUp,       // 10 % up
  kToggleRecording,
  kShowKeys,  // the list of these keys over the picture, or not
  kRewind,    // back in time while held
  kStepBack,  // one refresh back, while paused
  kSaveKeys,  // the session's key file so far, into the current folder
  kTimeline,  // the timeline over the picture, or not
};

struct Hotkey {
  std::uint16_t usage;  // USB HID usage (SDL scancode)
  bool alt;             // Alt held
  bool ctrl;            // Ctrl held
  HostHotkey hotkey;
  std::string_view keys;  // as people write the combination
  std::string_view what;  // what it does, for --help and the man page
};

// Every hotkey, in the order --help lists them.
std::span<const Hotkey> hotkeys();

// F11 and F12 on a terminal, alone or with Shift, Ctrl or both.
enum class TerminalHotkey : std::uint8_t {
  kF11,
  kShiftF11,
  kCtrlF11,
  kCtrlShiftF11,
  kF12,
  kShiftF12,
  kCtrlF12,
  kCtrlShiftF12,
  kAltF11,
  kAltShiftF11,
  kAltF12,
};
struct TerminalKey {
  TerminalHotkey key;
  HostHotkey hotkey;
  std::string_view keys;  // as people write it
};
std::span<const TerminalKey> terminal_hotkeys();
HostHotkey hotkey_for_terminal_key(TerminalHotkey key);

class Session;
// Does a player's action on the session (pause, step, speeds, seeks) and returns what a
// front end says of it; nothing for an action that is the front end's own. Fast-forward
// and rewind start here and end when their key is let go (Session::set_fast_forward(false),
// Session::set_rewinding(false)).
std::optional<std::string> perform(Session& session, HostHotkey hotkey);

// A speed as people read it: "2x", "1/4x", "max".
std::string speed_text(double speed);

// The hotkey of the key at `usage` pressed with Alt and Ctrl held or not; Shift makes no
// difference.
std::optional<HostHotkey> hotkey_for_usage(std::uint16_t usage, bool alt, bool ctrl);

// The hotkeys as lines of "  KEYS  what it does", for --help: the window's and the page's,
// then the terminal's.
std::string hotkey_help(std::string (*translate)(std::string_view) = nullptr);

}  // namespace drops::session
