// SPDX-License-Identifier: MIT
#include "host/window/sdl_session.h"
#include "host/system/language.h"

#include <SDL.h>

#include <string_view>

#include <fmt/format.h>

namespace drops::host {

namespace {

std::string sdl_error(const char* fallback) {
  const char* text = SDL_GetError();
  return text && *text ? text : fallback;
}

}  // namespace

SdlSession::~SdlSession() {
  if (audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (video_left_) return;
  if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  if (audio_ || video_) SDL_Quit();
}

bool SdlSession::open_video(std::string& error) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = sdl_error("no video driver");
    return false;
  }
  video_ = true;
  // With no display it can reach, SDL falls back to a driver that shows nothing: that is
  // no display, unless SDL_VIDEODRIVER asked for it.
  const char* chosen = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (chosen && (!asked || !*asked)) {
    for (const std::string_view invisible : {"offscreen", "dummy"}) {
      if (invisible != chosen) continue;
      error = tr_format("no display could be reached: SDL's {} video driver shows nothing", chosen);
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      video_ = false;
      return false;
    }
  }
  // On X11 the window's own surface goes straight to the server (shared memory), which
  // for the few changed rows of a frame costs far less than a texture drawn through
  // OpenGL; other drivers keep SDL's choice.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::string_view(driver) == "x11") {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  return true;
}

bool SdlSession::open_audio(std::string& error) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = sdl_error("no audio driver");
    return false;
  }
  audio_ = true;
  return true;
}

void SdlSession::close_audio() {
  if (audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audio_ = false;
}

}  // namespace drops::host
