// SPDX-License-Identifier: MIT
// The characters the keyboard layout puts on the number row. SDL reports the keys 1..0 as
// the digits whatever the layout, though on AZERTY they carry "&é\"'(-è_çà" unshifted: a
// hotkey named by its character ("Ctrl+Alt+-") would never be found there. Read from the
// X server's keymap (the layout's group in force); elsewhere nothing is known and SDL's
// digits stand.
#pragma once

#include <array>

#include <SDL_keycode.h>
#include <SDL_scancode.h>

namespace drops::host {

class NumberRow {
 public:
  // Reads the layout now (at the start, and again after SDL_KEYMAPCHANGED).
  void read();
  // The character on the number-row key at `scancode` (SDL_SCANCODE_1..0) when it is one
  // of ASCII's; SDL's key code otherwise.
  SDL_Keycode character(SDL_Scancode scancode, SDL_Keycode sdl_keycode) const;
  // The number-row key that carries `character`, or SDL_SCANCODE_UNKNOWN.
  SDL_Scancode key_of(SDL_Keycode character) const;

 private:
  std::array<SDL_Keycode, 10> characters_{};  // 0: not known
};

}  // namespace drops::host
