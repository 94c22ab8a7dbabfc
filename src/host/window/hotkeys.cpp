#include "host/window/hotkeys.h"

#include <array>

namespace drops::host {

namespace {

using enum HostHotkey;

// Ctrl+Alt with a letter, digit or punctuation key; Alt+Enter as desktops have it. Window
// managers take Ctrl+Alt with the cursor keys (workspaces), so no control sits there.
constexpr std::array kHotkeys = {
    Hotkey{SDL_SCANCODE_P, true, true, kPause, "Ctrl+Alt+P", "pause or go on"},
    Hotkey{SDL_SCANCODE_PAUSE, false, false, kPause, "Pause", "pause or go on"},
    Hotkey{SDL_SCANCODE_N, true, true, kStep, "Ctrl+Alt+N", "one refresh forward (while paused)"},
    Hotkey{SDL_SCANCODE_MINUS, true, true, kSlower, "Ctrl+Alt+-", "half the speed (down to 1/4)"},
    Hotkey{SDL_SCANCODE_EQUALS, true, true, kFaster, "Ctrl+Alt+=", "twice the speed (up to 64)"},
    Hotkey{SDL_SCANCODE_F, true, true, kFastForward, "Ctrl+Alt+F", "fast-forward while held"},
    Hotkey{SDL_SCANCODE_LEFTBRACKET, true, true, kBack, "Ctrl+Alt+[", "10 seconds back"},
    Hotkey{SDL_SCANCODE_RIGHTBRACKET, true, true, kForward, "Ctrl+Alt+]", "10 seconds on"},
    Hotkey{SDL_SCANCODE_COMMA, true, true, kPreviousCycle, "Ctrl+Alt+,",
           "back to the start of this drop's cycle"},
    Hotkey{SDL_SCANCODE_PERIOD, true, true, kNextCycle, "Ctrl+Alt+.",
           "on to the next drop's cycle"},
    Hotkey{SDL_SCANCODE_L, true, true, kNextLanding, "Ctrl+Alt+L", "on to the next landing"},
    Hotkey{SDL_SCANCODE_R, true, true, kRestart, "Ctrl+Alt+R", "back to the start"},
    Hotkey{SDL_SCANCODE_9, true, true, kVolumeDown, "Ctrl+Alt+9", "volume 10 % down"},
    Hotkey{SDL_SCANCODE_0, true, true, kVolumeUp, "Ctrl+Alt+0", "volume 10 % up"},
    Hotkey{SDL_SCANCODE_M, true, true, kToggleMute, "Ctrl+Alt+M", "sound off or on"},
    Hotkey{SDL_SCANCODE_S, true, true, kScreenshot, "Ctrl+Alt+S",
           "screenshot into the current folder"},
    Hotkey{SDL_SCANCODE_V, true, true, kToggleRecording, "Ctrl+Alt+V",
           "start or stop a recording into the current folder"},
    Hotkey{SDL_SCANCODE_RETURN, true, false, kToggleFullscreen, "Alt+Enter", "fullscreen or not"},
    Hotkey{SDL_SCANCODE_KP_ENTER, true, false, kToggleFullscreen, "", ""},
};

}  // namespace

std::span<const Hotkey> hotkeys() {
  return kHotkeys;
}

std::optional<HostHotkey> host_hotkey_for(SDL_Scancode scancode, Uint16 modifiers) {
  const bool alt = (modifiers & KMOD_ALT) != 0;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  for (const Hotkey& key : kHotkeys) {
    if (key.scancode == scancode && key.alt == alt && key.ctrl == ctrl) return key.hotkey;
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

}  // namespace drops::host
