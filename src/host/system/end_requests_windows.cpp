// SPDX-License-Identifier: MIT
#include "host/system/end_requests.h"

#include <windows.h>

#include <csignal>

namespace drops::host::system {

namespace {

// What a console program ends with when Ctrl+C ends it.
constexpr UINT kControlCExit = 0xC000013A;

EndHandler g_handler = nullptr;
int g_depth = 0;

BOOL WINAPI on_control(DWORD event) {
  const EndHandler handler = g_handler;
  if (!handler) return FALSE;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      handler(SIGINT);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      handler(SIGTERM);
      // The system ends the process as soon as this returns: the run finishes its outputs
      // meanwhile, and its exit ends this thread (the system waits a few seconds at most).
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void install_end_handler(EndHandler handler) {
  if (g_depth++ > 0) return;
  g_handler = handler;
  SetConsoleCtrlHandler(on_control, TRUE);
}

void uninstall_end_handler() {
  if (g_depth == 0 || --g_depth > 0) return;
  SetConsoleCtrlHandler(on_control, FALSE);
  g_handler = nullptr;
}

void ignore_file_size_limit_signal() {}

void install_last_words(void (*)() noexcept) {}

void end_process_now(int) noexcept {
  ExitProcess(kControlCExit);
}

}  // namespace drops::host::system
