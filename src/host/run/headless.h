// The headless front end: no window and no audio device. Keys come from a --keys script,
// from the terminal when standard input is one, or not at all when standard input is
// redirected (the program then reads its bytes). Unthrottled unless --speed says otherwise.
// On a terminal, F11 and F12 are the player's controls: F11 pause or go on, Shift+F11 one
// refresh forward, Ctrl+F11 10 s back, Ctrl+Shift+F11 back to the start; F12 twice the
// speed, Shift+F12 half, Ctrl+F12 10 s on, Ctrl+Shift+F12 on to the next landing.
#pragma once

#include <optional>

#include "host/run/run_host.h"
#include "host/terminal/terminal.h"

namespace drops::host {

class HeadlessHost : public RunHost {
 public:
  explicit HeadlessHost(const Options& options) : RunHost(options, kUnthrottled) {}

  void start(platform::Machine& machine) override;
  bool finish(platform::Machine& machine, std::string& error) override;
  void on_refresh(platform::Machine& machine) override;

 private:
  // The terminal's keys: the program's to the keyboard, the host's (F11, F12) as the
  // player's controls.
  void take_terminal_keys(platform::Machine& machine);
  void use_hotkey(TerminalHotkey hotkey, platform::Machine& machine);
  // Waits here while paused: virtual time stands still.
  void wait_while_paused(platform::Machine& machine);

  std::optional<TerminalKeySource> terminal_;
};

}  // namespace drops::host
