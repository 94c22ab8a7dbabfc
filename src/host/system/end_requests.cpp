// SPDX-License-Identifier: MIT
#include "host/system/end_requests.h"

#include <time.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <vector>

namespace drops::host::system {

namespace {

constexpr std::array<int, 5> kSignals{SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};
std::array<struct sigaction, kSignals.size()> g_previous{};
int g_depth = 0;
EndHandler g_handler = nullptr;

// The last request sent by a process (kill, not the terminal's keys): its signal, sender
// and when it came.
volatile std::sig_atomic_t g_last_signal = 0;
volatile pid_t g_last_sender = 0;
volatile long long g_last_ms = 0;

// How close a repeat from the same sender must be to count as the same request.
constexpr long long kRepeatMs = 1000;

long long now_ms() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// `timeout` (and other supervisors) send their signal to the process and then to its
// process group, which holds the process too: the same signal from the same sender twice
// within a moment is one request, not a second one that gives up the outputs. A repeat
// typed at the terminal (Ctrl+C again) comes from the kernel and still counts.
void on_signal(int signal_number, siginfo_t* info, void*) {
  const bool sent = info && (info->si_code == SI_USER || info->si_code == SI_QUEUE);
  if (sent) {
    const long long now = now_ms();
    if (g_last_signal == signal_number && g_last_sender == info->si_pid &&
        now - g_last_ms < kRepeatMs) {
      return;
    }
    g_last_signal = signal_number;
    g_last_sender = info->si_pid;
    g_last_ms = now;
  }
  if (g_handler) g_handler(signal_number);
}

}  // namespace

void install_end_handler(EndHandler handler) {
  if (g_depth++ > 0) return;
  g_handler = handler;
  struct sigaction action {};
  action.sa_sigaction = on_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read or sleep returns to look at the flag.
  action.sa_flags = SA_SIGINFO;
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

namespace {

void (*g_last_words)() noexcept = nullptr;

void say_last_words(int signal_number) {
  if (g_last_words) g_last_words();
  // SA_RESETHAND has put the default back, and SA_NODEFER lets it come at once.
  std::raise(signal_number);
}

void last_words_at_exit() {
  if (g_last_words) g_last_words();
}

}  // namespace

void install_last_words(void (*last_words)() noexcept) {
  if (g_last_words) return;
  g_last_words = last_words;
  std::atexit(last_words_at_exit);
  std::vector<int> fatal{SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR, SIGSTKFLT,
                         SIGSYS,  SIGTRAP, SIGXCPU, SIGSEGV,   SIGBUS,  SIGFPE, SIGILL, SIGABRT};
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) fatal.push_back(number);
  for (const int number : fatal) {
    struct sigaction now {};
    if (sigaction(number, nullptr, &now) != 0 || now.sa_handler != SIG_DFL ||
        (now.sa_flags & SA_SIGINFO)) {
      continue;  // the program's own, or another library's
    }
    struct sigaction action {};
    action.sa_handler = say_last_words;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(number, &action, nullptr);
  }
}

void end_process_now(int signal_number) noexcept {
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);  // delivered once the handler returns
}

}  // namespace drops::host::system
