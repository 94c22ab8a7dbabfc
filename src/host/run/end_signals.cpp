#include "host/run/end_signals.h"

#include <array>

#include "host/outputs/atomic_file.h"
#include "host/terminal/terminal.h"

namespace drops::host {

namespace {

constexpr std::array<int, 5> kSignals{SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};

}  // namespace

volatile std::sig_atomic_t EndSignals::received_ = 0;

void EndSignals::handle(int signal_number) {
  if (received_ == 0) {
    received_ = signal_number;
    return;
  }
  AtomicFile::abandon_all_from_signal();
  restore_terminal();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void EndSignals::install() {
  if (installed_) return;
  struct sigaction action {};
  action.sa_handler = &EndSignals::handle;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read or sleep returns to look at the flag
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(kSignals[i], kSignals[i] == SIGPIPE ? &ignore : &action, &previous_[i]);
  }
  installed_ = true;
}

void EndSignals::uninstall() {
  if (!installed_) return;
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  installed_ = false;
}

}  // namespace drops::host
