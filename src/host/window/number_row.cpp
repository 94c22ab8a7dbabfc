// SPDX-License-Identifier: MIT
#include "host/window/number_row.h"

#include <SDL_video.h>

#include <cstring>

#if !defined(_WIN32) && __has_include(<X11/XKBlib.h>)
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#define DROPS_NUMBER_ROW_FROM_X11 1
#endif

namespace drops::host {

namespace {

int index_of(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) return scancode - SDL_SCANCODE_1;
  return -1;
}

}  // namespace

void NumberRow::read() {
  characters_.fill(0);
#ifdef DROPS_NUMBER_ROW_FROM_X11
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  // A connection of its own for the moment of reading: SDL's is SDL's.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  XkbStateRec state{};
  const unsigned group = XkbGetState(display, XkbUseCoreKbd, &state) == Success ? state.group : 0;
  for (int i = 0; i < 10; ++i) {
    // The X servers' keycodes are the kernel's plus 8: KEY_1..KEY_0 are 2..11.
    const auto keycode = static_cast<KeyCode>(10 + i);
    const KeySym symbol = XkbKeycodeToKeysym(display, keycode, group, 0);
    // Latin-1 keysyms are their characters; the hotkeys' are ASCII.
    if (symbol >= 0x20 && symbol <= 0x7e) characters_[i] = static_cast<SDL_Keycode>(symbol);
  }
  XCloseDisplay(display);
#endif
}

SDL_Keycode NumberRow::character(SDL_Scancode scancode, SDL_Keycode sdl_keycode) const {
  const int i = index_of(scancode);
  return i >= 0 && characters_[i] != 0 ? characters_[i] : sdl_keycode;
}

SDL_Scancode NumberRow::key_of(SDL_Keycode character) const {
  if (character == 0) return SDL_SCANCODE_UNKNOWN;
  for (int i = 0; i < 10; ++i) {
    if (characters_[i] == character) return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i);
  }
  return SDL_SCANCODE_UNKNOWN;
}

}  // namespace drops::host
