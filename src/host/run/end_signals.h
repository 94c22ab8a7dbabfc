// SPDX-License-Identifier: MIT
// SIGINT, SIGTERM, SIGHUP and SIGQUIT (on Windows Ctrl+C, Ctrl+Break and closing the
// console; see host/system/end_requests.h) end a run the way closing the window does: the handler
// only notes the signal, and the front end asks the machine to end at its next refresh, so the
// output files are completed. A second signal while the first is pending ends the process
// at once: the output temporaries are removed and the terminal is given back first.
#pragma once

#include <csignal>

namespace drops::host {

class EndSignals {
 public:
  EndSignals() = default;
  ~EndSignals() { uninstall(); }
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  // Installs the handlers (and ignores SIGPIPE, so that a closed output pipe is an error
  // on the write rather than an end without the output files).
  void install();
  void uninstall();

  // The signal that arrived, or 0.
  static int received() { return received_; }
  static const volatile std::sig_atomic_t& flag() { return received_; }
  static void clear_for_tests() { received_ = 0; }

 private:
  static void handle(int signal_number);
  static volatile std::sig_atomic_t received_;

  bool installed_ = false;
};

}  // namespace drops::host
