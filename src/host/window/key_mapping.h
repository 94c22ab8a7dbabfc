// SPDX-License-Identifier: MIT
// The window's keys: SDL scancodes (physical positions, US layout) with the modifiers held
// become the PC-98 keys the program reads (the combinations the program never reads are
// the host's own: window/hotkeys.h).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <SDL_events.h>
#include <SDL_keyboard.h>
#include <SDL_scancode.h>

#include "machine/keyboard.h"

namespace drops::host {

// The key stroke of a key pressed with `modifiers` (SDL_Keymod bits) held: a character
// key gives its character (its shifted form with Shift, letters also turned by Caps Lock),
// with Alt held as GRPH and Ctrl as CTRL, its kana with `kana` (the カナ lock on); nothing
// for keys the PC-98 keyboard lacks.
std::optional<machine::KeyStroke> key_stroke_for(SDL_Scancode scancode, Uint16 modifiers,
                                                 bool kana = false);
// The カナ key, a lock on the PC-98: the Japanese keyboard's カタカナ/ひらがな.
inline constexpr SDL_Scancode kKanaLockKey = SDL_SCANCODE_INTERNATIONAL2;

// The GRPH and CTRL keys held, from SDL_Keymod bits.
bool grph_held(Uint16 modifiers);
bool ctrl_held(Uint16 modifiers);

// Typed text (SDL_TEXTINPUT) as keys: every character outside ASCII that Shift-JIS has, as
// its one or two bytes; ASCII is left to the scancodes, and characters Shift-JIS lacks are
// dropped.
std::vector<machine::KeyStroke> text_input_strokes(std::string_view utf8);

// One press is one key. SDL sends the text a key press types (SDL_TEXTINPUT) right after
// the press's own key event; when that press gave the program its key by position (or was
// a hotkey), its text adds none: on a UK layout Shift+3 is the key at that position, not
// also a "£". Text that comes after no such key event (an input method's kana or kanji)
// gives its characters as keys.
class TypedText {
 public:
  // Every event the window takes, in order; the keys an SDL_TEXTINPUT gives, none for any
  // other event.
  std::vector<machine::KeyStroke> keys_of(const SDL_Event& event);

 private:
  bool after_given_press_ = false;  // the events since the last key event are its text
};

}  // namespace drops::host
