// SPDX-License-Identifier: MIT
#include "host/run/end_signals.h"

#include "host/outputs/atomic_file.h"
#include "host/system/end_requests.h"
#include "host/terminal/terminal.h"

namespace drops::host {

volatile std::sig_atomic_t EndSignals::received_ = 0;

void EndSignals::handle(int signal_number) {
  if (received_ == 0) {
    received_ = signal_number;
    return;
  }
  AtomicFile::abandon_all_from_signal();
  restore_terminal();
  system::end_process_now(signal_number);
}

void EndSignals::install() {
  if (installed_) return;
  system::install_end_handler(&EndSignals::handle);
  installed_ = true;
}

void EndSignals::uninstall() {
  if (!installed_) return;
  system::uninstall_end_handler();
  installed_ = false;
}

}  // namespace drops::host
