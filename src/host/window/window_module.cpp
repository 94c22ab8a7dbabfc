// SPDX-License-Identifier: MIT
#include "host/window/window_module.h"

#include <SDL_messagebox.h>

#include "host/window/window.h"

extern "C" drops::host::RunHost* drops_open_window(const drops::host::Options& options,
                                                   std::string& error) {
  return drops::host::WindowHost::open(options, error).release();
}

extern "C" bool drops_show_message(const std::string& title, const std::string& text) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
}
