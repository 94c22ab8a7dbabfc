// The window's own keys: the front ends' hotkey table (api/hotkeys.h) read through SDL's
// scancodes and modifier bits.
#pragma once

#include <optional>

#include <SDL_keyboard.h>
#include <SDL_scancode.h>

#include "api/hotkeys.h"

namespace drops::host {

using api::HostHotkey;
using api::Hotkey;
using api::hotkey_help;
using api::hotkeys;

// The hotkey of a key pressed with `modifiers` (SDL_Keymod bits) held; Shift makes no
// difference.
std::optional<HostHotkey> host_hotkey_for(SDL_Scancode scancode, Uint16 modifiers);

}  // namespace drops::host
