// SPDX-License-Identifier: MIT
#include "host/system/end_requests.h"

#include <array>
#include <csignal>

namespace drops::host::system {

namespace {

constexpr std::array<int, 5> kSignals{SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};
std::array<struct sigaction, kSignals.size()> g_previous{};
int g_depth = 0;

}  // namespace

void install_end_handler(EndHandler handler) {
  if (g_depth++ > 0) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read or sleep returns to look at the flag
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(kSignals[i], kSignals[i] == SIGPIPE ? &ignore : &action, &g_previous[i]);
  }
}

void uninstall_end_handler() {
  if (g_depth == 0 || --g_depth > 0) return;
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
}

void ignore_file_size_limit_signal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

void end_process_now(int signal_number) noexcept {
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);  // delivered once the handler returns
}

}  // namespace drops::host::system
