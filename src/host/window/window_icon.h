// SPDX-License-Identifier: MIT
// The program's icon, a magenta drop with a highlight, drawn at any size: the window's own
// icon, and the PNG files installed for the desktop (tools/icon_maker).
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Surface;

namespace drops::host {

// `size` x `size` pixels, row by row, as 0xAARRGGBB (straight alpha), edges smoothed.
std::vector<std::uint32_t> drop_icon_argb(int size);

// The icon as a 64 x 64 surface for SDL_SetWindowIcon (the caller frees it); null when SDL
// cannot make one.
SDL_Surface* make_window_icon();

}  // namespace drops::host
