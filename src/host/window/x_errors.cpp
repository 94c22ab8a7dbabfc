// SPDX-License-Identifier: MIT
#include "host/window/x_errors.h"

#if !defined(_WIN32) && __has_include(<X11/Xlib.h>)
#define DROPS_X11_ERRORS 1
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#endif

#include <atomic>

#include <fmt/format.h>

namespace drops::host {

#ifdef DROPS_X11_ERRORS

namespace {

// The first error not yet taken: its code, request and minor request, and the display.
std::atomic<int> g_error_code{0};
std::atomic<int> g_request{0};
std::atomic<int> g_minor{0};
std::atomic<Display*> g_display{nullptr};

// The connection to the server lost (the server gone, the client killed by xkill).
std::atomic<bool> g_connection_lost{false};

using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
using GetErrorText = int (*)(Display*, int, char*, int);
using SetIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
using IOErrorExitHandler = void (*)(Display*, void*);
using SetIOErrorExitHandler = void (*)(Display*, IOErrorExitHandler, void*);
GetErrorText g_error_text = nullptr;

int note_error(Display* display, XErrorEvent* event) {
  int none = 0;
  if (g_error_code.compare_exchange_strong(none, event->error_code ? event->error_code : -1)) {
    g_request = event->request_code;
    g_minor = event->minor_code;
    g_display = display;
  }
  return 0;
}

int note_connection_lost(Display*) {
  g_connection_lost = true;
  return 0;
}

// In place of Xlib's exit: the process goes on, every later request on the display fails
// at once, and the window ends the run at its next refresh.
void go_on(Display*, void*) {}

}  // namespace

void catch_x_errors() {
  // Before SDL's video starts: SDL keeps the handler it finds, calls it from its own, and
  // puts it back when it quits, so that the errors of its last requests are noted too. The
  // same Xlib as SDL's (the loader shares it); where there is none, nothing.
  void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY);
  if (!xlib) return;
  const auto set_handler = reinterpret_cast<SetErrorHandler>(::dlsym(xlib, "XSetErrorHandler"));
  g_error_text = reinterpret_cast<GetErrorText>(::dlsym(xlib, "XGetErrorText"));
  if (set_handler) set_handler(&note_error);
  // The library stays loaded as long as the process, as SDL keeps it.
}

void catch_x_connection_loss(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY);
  if (!xlib) return;
  // An Xlib older than 1.7 has no exit handler: there, a lost connection still ends the
  // process at once, as it always did.
  const auto set_exit_handler =
      reinterpret_cast<SetIOErrorExitHandler>(::dlsym(xlib, "XSetIOErrorExitHandler"));
  const auto set_io_handler =
      reinterpret_cast<SetIOErrorHandler>(::dlsym(xlib, "XSetIOErrorHandler"));
  if (!set_exit_handler || !set_io_handler) return;
  set_io_handler(&note_connection_lost);
  set_exit_handler(info.info.x11.display, &go_on, nullptr);
}

bool x_connection_lost() {
  return g_connection_lost.load();
}

std::optional<std::string> take_x_error() {
  const int code = g_error_code.load();
  if (code == 0) return std::nullopt;
  char text[128] = "";
  if (g_error_text && g_display.load() && code > 0)
    g_error_text(g_display.load(), code, text, sizeof text);
  std::string said =
      fmt::format("{}, request {}.{}", text[0] ? text : "error " + std::to_string(code),
                  g_request.load(), g_minor.load());
  g_error_code = 0;
  return said;
}

#else

void catch_x_errors() {}

void catch_x_connection_loss(SDL_Window*) {}

bool x_connection_lost() {
  return false;
}

std::optional<std::string> take_x_error() {
  return std::nullopt;
}

#endif

}  // namespace drops::host
