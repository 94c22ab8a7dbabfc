// SPDX-License-Identifier: MIT
#include "session/hotkeys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "session/key_table.h"
#include "session/session.h"

namespace drops::session {

namespace {

using enum HostHotkey;

// Marks a text for the host's catalogue (the host shows it translated).
constexpr const char* N_(const char* text) {
  // Returns the text unchanged: hotkey_help passes its texts through `translate`, while perform
  // gives them back as they stand here.
  return text;
}

// Ctrl+Alt with a letter, digit or punctuation key; Alt+Enter as desktops have it. Window
// managers take Ctrl+Alt with the cursor keys (workspaces), so no control sits there.
constexpr std::array kHotkeys = {
    Hotkey{hid::kP, true, true, kPause, "Ctrl+Alt+P", N_("pause or go on")},
    Hotkey{hid::kPause, false, false, kPause, "Pause", N_("pause or go on")},
    Hotkey{hid::kN, true, true, kStep, "Ctrl+Alt+N", N_("one refresh forward (while paused)")},
    Hotkey{hid::kJ, true, true, kStepBack, "Ctrl+Alt+J", N_("one refresh back (while paused)")},
    Hotkey{hid::kB, true, true, kRewind, "Ctrl+Alt+B",
           N_("rewind while held (1x, faster the longer it is held, up to 16x)")},
    Hotkey{hid::kMinus, true, true, kSlower, "Ctrl+Alt+-", N_("half the speed (down to 1/4)")},
    Hotkey{hid::kEquals, true, true, kFaster, "Ctrl+Alt+=", N_("twice the speed (up to 64)")},
    Hotkey{hid::kF, true, true, kFastForward, "Ctrl+Alt+F", N_("fast-forward (16x) while held")},
    Hotkey{hid::kLeftBracket, true, true, kBack, "Ctrl+Alt+[", N_("10 seconds back")},
    Hotkey{hid::kRightBracket, true, true, kForward, "Ctrl+Alt+]", N_("10 seconds on")},
    Hotkey{hid::kComma, true, true, kPreviousCycle, "Ctrl+Alt+,",
           N_("back to this cycle's start (the one before within 0.5 s of it)")},
    Hotkey{hid::kPeriod, true, true, kNextCycle, "Ctrl+Alt+.", N_("on to the next drop's cycle")},
    Hotkey{hid::kL, true, true, kNextLanding, "Ctrl+Alt+L", N_("on to the next landing")},
    Hotkey{hid::kR, true, true, kRestart, "Ctrl+Alt+R", N_("back to the start")},
    Hotkey{hid::k9, true, true, kVolumeDown, "Ctrl+Alt+9", N_("volume 10 % down")},
    Hotkey{hid::k0, true, true, kVolumeUp, "Ctrl+Alt+0", N_("volume 10 % up")},
    Hotkey{hid::kM, true, true, kToggleMute, "Ctrl+Alt+M", N_("sound off or on")},
    Hotkey{hid::kS, true, true, kScreenshot, "Ctrl+Alt+S",
           N_("screenshot into the current folder")},
    Hotkey{hid::kV, true, true, kToggleRecording, "Ctrl+Alt+V",
           N_("start or stop a recording into the current folder")},
    Hotkey{hid::kK, true, true, kSaveKeys, "Ctrl+Alt+K",
           N_("save the keys so far as a key file into the current folder")},
    Hotkey{hid::kT, true, true, kTimeline, "Ctrl+Alt+T",
           N_("the timeline over the picture's bottom edge, or not (click or drag it to seek)")},
    Hotkey{hid::kH, true, true, kShowKeys, "Ctrl+Alt+H", N_("the list of these keys, or not")},
    Hotkey{hid::kReturn, true, false, kToggleFullscreen, "Alt+Enter", N_("fullscreen or not")},
    Hotkey{hid::kKeypadEnter, true, false, kToggleFullscreen, "", ""},
};

// Each action here must also stand in kHotkeys with a description, since hotkey_help gets the
// words for this table from there; without one its line would end blank.
constexpr std::array kTerminalHotkeys = {
    TerminalKey{TerminalHotkey::kF11, kPause, "F11"},
    TerminalKey{TerminalHotkey::kShiftF11, kStep, "Shift+F11"},
    TerminalKey{TerminalHotkey::kAltShiftF11, kStepBack, "Alt+Shift+F11"},
    TerminalKey{TerminalHotkey::kAltF11, kRewind, "Alt+F11"},
    TerminalKey{TerminalHotkey::kCtrlF11, kBack, "Ctrl+F11"},
    TerminalKey{TerminalHotkey::kCtrlShiftF11, kRestart, "Ctrl+Shift+F11"},
    TerminalKey{TerminalHotkey::kF12, kFaster, "F12"},
    TerminalKey{TerminalHotkey::kShiftF12, kSlower, "Shift+F12"},
    TerminalKey{TerminalHotkey::kCtrlF12, kForward, "Ctrl+F12"},
    TerminalKey{TerminalHotkey::kCtrlShiftF12, kNextLanding, "Ctrl+Shift+F12"},
    TerminalKey{TerminalHotkey::kAltF12, kSaveKeys, "Alt+F12"},
};

std::string_view what_it_does(HostHotkey hotkey) {
  for (const Hotkey& key : kHotkeys) {
    // Entries without a description are passed over, so an action listed twice is described by
    // whichever entry has the words.
    if (key.hotkey == hotkey && !key.what.empty()) return key.what;
  }
  return {};
}

}  // namespace

std::span<const Hotkey> hotkeys() {
  // The table lasts as long as the program, so the span can be kept.
  return kHotkeys;
}

std::span<const TerminalKey> terminal_hotkeys() {
  return kTerminalHotkeys;
}

HostHotkey hotkey_for_terminal_key(TerminalHotkey key) {
  for (const TerminalKey& entry : kTerminalHotkeys) {
    if (entry.key == key) return entry.hotkey;
  }
  // A key missing from the table counts as pause, so the function has an answer for any value.
  return kPause;
}

std::string speed_text(double speed) {
  char text[32];
  // An unthrottled speed is infinite, and %g would print it as "inf".
  if (!std::isfinite(speed)) return "max";
  if (speed >= 1) {
    std::snprintf(text, sizeof text, "%gx", speed);
  } else {
    // Slow speeds are shown as a fraction: 0.25 gives 1 / 0.25 = 4, so "1/4x", where 16 gives
    // "16x" above.
    std::snprintf(text, sizeof text, "1/%gx", 1 / speed);
  }
  return text;
}

std::optional<std::string> perform(Session& session, HostHotkey hotkey) {
  switch (hotkey) {
    case kPause:
      // The state is read again after the change, so the text tells what the session now does and
      // not what was asked of it.
      session.set_paused(!session.paused());
      return session.paused() ? N_("paused") : N_("playing");
    case kStep:
      // While the run plays, the first press only pauses it; the next one moves it by a refresh.
      // Stepping back works the same way.
      if (!session.paused()) {
        session.set_paused(true);
        return N_("paused");
      }
      session.step();
      return N_("one refresh forward");
    case kStepBack:
      if (!session.paused()) {
        session.set_paused(true);
        return N_("paused");
      }
      session.step_back();
      return N_("one refresh back");
    case kRewind:
      // The session may have nothing to go back to, so it is asked afterwards whether it is
      // rewinding. Nothing here ends the rewind: the host does that when the key is let go.
      session.set_rewinding(true);
      return session.rewinding() ? N_("rewinding") : N_("nothing to rewind");
    case kSlower:
      session.slower();
      return "speed " + speed_text(session.speed());
    case kFaster:
      session.faster();
      return "speed " + speed_text(session.speed());
    case kFastForward:
      session.set_fast_forward(true);
      return "fast-forward " + speed_text(session.pace());
    case kBack:
      // The cast comes before the minus so that the negation is done in signed 64 bits, whatever
      // type the step has.
      session.seek_by(-static_cast<std::int64_t>(Session::kSeekStep));
      return N_("10 s back");
    case kForward:
      session.seek_by(static_cast<std::int64_t>(Session::kSeekStep));
      return N_("10 s on");
    case kPreviousCycle:
      session.previous_cycle();
      return N_("back to the cycle's start (the one before within 0.5 s of it)");
    case kNextCycle:
      session.next_cycle();
      return N_("on to the next cycle");
    case kNextLanding:
      session.next_landing();
      return N_("on to the next landing");
    case kRestart:
      session.restart();
      return N_("from the start");
    // These belong to the host: the session is left untouched and the empty result says that
    // nothing was done. They are listed one by one, with no default, so that a compiler can warn
    // of a hotkey added without a case.
    case kToggleFullscreen:
    case kScreenshot:
    case kToggleMute:
    case kVolumeDown:
    case kVolumeUp:
    case kToggleRecording:
    case kShowKeys:
    case kSaveKeys:
    case kTimeline:
      break;
  }
  return std::nullopt;
}

std::optional<HostHotkey> hotkey_for_usage(std::uint16_t usage, bool alt, bool ctrl) {
  for (const Hotkey& key : kHotkeys) {
    // Both modifiers must match exactly: Alt+Enter is found, but Enter with Ctrl and Alt is not,
    // and neither is Pause with Alt held.
    if (key.usage == usage && key.alt == alt && key.ctrl == ctrl) return key.hotkey;
  }
  return std::nullopt;
}

std::string hotkey_help(std::string (*translate)(std::string_view)) {
  const auto shown = [translate](std::string_view text) {
    // A null `translate` leaves the texts as they are in the tables.
    return translate ? translate(text) : std::string(text);
  };
  std::string text;
  for (const Hotkey& key : kHotkeys) {
    // Entries without a key name, such as the keypad's Enter, work as hotkeys but are not listed.
    if (key.keys.empty()) continue;
    std::string keys(key.keys);
    // Pads short names and never cuts long ones: "Ctrl+Alt+P" has 10 characters and gets 2 spaces,
    // so that the descriptions line up.
    keys.resize(std::max<std::size_t>(keys.size(), 12), ' ');
    text += "  " + keys + "  " + shown(key.what) + "\n";
  }
  text += shown(N_("On a terminal (headless):")) + "\n";
  for (const TerminalKey& key : kTerminalHotkeys) {
    std::string keys(key.keys);
    // The width is 14 here because "Ctrl+Shift+F11" is that long.
    keys.resize(std::max<std::size_t>(keys.size(), 14), ' ');
    text += "  " + keys + "  " + shown(what_it_does(key.hotkey)) + "\n";
  }
  return text;
}

}  // namespace drops::session
