#include "api/hotkeys.h"

#include <algorithm>

#include <array>

#include "api/key_table.h"

namespace drops::api {

namespace {

using enum HostHotkey;

// Ctrl+Alt with a letter, digit or punctuation key; Alt+Enter as desktops have it. Window
// managers take Ctrl+Alt with the cursor keys (workspaces), so no control sits there.
constexpr std::array kHotkeys = {
    Hotkey{hid::kP, true, true, kPause, "Ctrl+Alt+P", "pause or go on"},
    Hotkey{hid::kPause, false, false, kPause, "Pause", "pause or go on"},
    Hotkey{hid::kN, true, true, kStep, "Ctrl+Alt+N", "one refresh forward (while paused)"},
    Hotkey{hid::kMinus, true, true, kSlower, "Ctrl+Alt+-", "half the speed (down to 1/4)"},
    Hotkey{hid::kEquals, true, true, kFaster, "Ctrl+Alt+=", "twice the speed (up to 64)"},
    Hotkey{hid::kF, true, true, kFastForward, "Ctrl+Alt+F", "fast-forward while held"},
    Hotkey{hid::kLeftBracket, true, true, kBack, "Ctrl+Alt+[", "10 seconds back"},
    Hotkey{hid::kRightBracket, true, true, kForward, "Ctrl+Alt+]", "10 seconds on"},
    Hotkey{hid::kComma, true, true, kPreviousCycle, "Ctrl+Alt+,",
           "back to the start of this drop's cycle"},
    Hotkey{hid::kPeriod, true, true, kNextCycle, "Ctrl+Alt+.",
           "on to the next drop's cycle"},
    Hotkey{hid::kL, true, true, kNextLanding, "Ctrl+Alt+L", "on to the next landing"},
    Hotkey{hid::kR, true, true, kRestart, "Ctrl+Alt+R", "back to the start"},
    Hotkey{hid::k9, true, true, kVolumeDown, "Ctrl+Alt+9", "volume 10 % down"},
    Hotkey{hid::k0, true, true, kVolumeUp, "Ctrl+Alt+0", "volume 10 % up"},
    Hotkey{hid::kM, true, true, kToggleMute, "Ctrl+Alt+M", "sound off or on"},
    Hotkey{hid::kS, true, true, kScreenshot, "Ctrl+Alt+S",
           "screenshot into the current folder"},
    Hotkey{hid::kV, true, true, kToggleRecording, "Ctrl+Alt+V",
           "start or stop a recording into the current folder"},
    Hotkey{hid::kReturn, true, false, kToggleFullscreen, "Alt+Enter", "fullscreen or not"},
    Hotkey{hid::kKeypadEnter, true, false, kToggleFullscreen, "", ""},
};

}  // namespace

std::span<const Hotkey> hotkeys() {
  return kHotkeys;
}

std::optional<HostHotkey> hotkey_for_usage(std::uint16_t usage, bool alt, bool ctrl) {
  for (const Hotkey& key : kHotkeys) {
    if (key.usage == usage && key.alt == alt && key.ctrl == ctrl) return key.hotkey;
  }
  return std::nullopt;
}

std::string hotkey_help() {
  std::string text;
  for (const Hotkey& key : kHotkeys) {
    if (key.keys.empty()) continue;
    std::string keys(key.keys);
    keys.resize(std::max<std::size_t>(keys.size(), 12), ' ');
    text += "  " + keys + "  " + std::string(key.what) + "\n";
  }
  return text;
}

}  // namespace drops::api
