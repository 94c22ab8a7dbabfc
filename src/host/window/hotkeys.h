// SPDX-License-Identifier: MIT
// The window's own keys: the front ends' hotkey table (session/hotkeys.h) read through SDL's
// key events. A hotkey goes by the character the user's layout puts on the key (SDL's key
// code), as its name says ("Ctrl+Alt+M" is the key labelled M, on AZERTY too); one whose
// character no key of the layout carries stays where a US keyboard has it (on a German
// layout "[" and "]" need AltGr, so Ctrl+Alt+[ is the key at that place, Ü). Keys with no
// character (Pause, Enter) go by position. The program's own keys always go by position.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <SDL_keyboard.h>
#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include "session/hotkeys.h"

namespace drops::host {

using session::HostHotkey;
using session::Hotkey;
using session::hotkey_help;
using session::hotkeys;

// Where the layout puts a key code (SDL_GetScancodeFromKey; SDL_SCANCODE_UNKNOWN on no key).
using LayoutLookup = SDL_Scancode (*)(SDL_Keycode);

// The hotkey of the key at `scancode` carrying `keycode` in the layout, pressed with
// `modifiers` (SDL_Keymod bits) held; Shift makes no difference.
std::optional<HostHotkey> host_hotkey_for(SDL_Scancode scancode, SDL_Keycode keycode,
                                          Uint16 modifiers,
                                          LayoutLookup layout = SDL_GetScancodeFromKey);

// Whether the key is the one `hotkey` sits on, whatever the modifiers (a key let go of).
bool is_hotkey_key(SDL_Scancode scancode, SDL_Keycode keycode, HostHotkey hotkey,
                   LayoutLookup layout = SDL_GetScancodeFromKey);

// The character a hotkey's key carries, lower case ('m' for "Ctrl+Alt+M"); 0 for a key
// named by what it is (Pause, Alt+Enter).
SDL_Keycode hotkey_character(const Hotkey& hotkey);

// What session::perform() said of an action, in the user's language.
std::string shown_action(std::string_view said);

// The hotkeys' lines for --help, in the user's language.
std::string translated_hotkey_help();

}  // namespace drops::host
