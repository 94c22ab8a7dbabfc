// The window's own keys, on combinations the program never reads: Alt+Enter, and Ctrl+Alt
// with a key (Pause alone too). Such a key is not given to the program.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <SDL_keyboard.h>
#include <SDL_scancode.h>

namespace drops::host {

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
};

struct Hotkey {
  SDL_Scancode scancode;
  bool alt;   // Alt held
  bool ctrl;  // Ctrl held
  HostHotkey hotkey;
  std::string_view keys;  // as people write the combination
  std::string_view what;  // what it does, for --help and the man page
};

// Every hotkey, in the order --help lists them.
std::span<const Hotkey> hotkeys();

// The hotkey of a key pressed with `modifiers` (SDL_Keymod bits) held; Shift makes no
// difference.
std::optional<HostHotkey> host_hotkey_for(SDL_Scancode scancode, Uint16 modifiers);

// The hotkeys as lines of "  KEYS  what it does", for --help.
std::string hotkey_help();

}  // namespace drops::host
