// SPDX-License-Identifier: MIT
// The headless front end: no window and no audio device. Keys come from a --keys script,
// from the terminal when standard input is one, or not at all when standard input is
// redirected (the program then reads its bytes). Unthrottled unless --speed says otherwise.
// On a terminal, F11 and F12 are the player's keys (session/hotkeys.h's terminal table).
#pragma once

#include <cstdint>
#include <optional>

#include "host/run/run_host.h"
#include "host/terminal/terminal.h"

namespace drops::host {

class HeadlessHost : public RunHost {
 public:
  explicit HeadlessHost(const Options& options);

  bool finish(session::Session& session, std::string& error) override;

 protected:
  bool live_keys() const override { return terminal_.has_value(); }
  void loop(session::Session& session) override;

 private:
  // The terminal's keys: the program's to the keyboard, the host's (F11, F12) to the player.
  void take_terminal_keys(session::Session& session);

  std::optional<TerminalKeySource> terminal_;
  std::int64_t rewind_pressed_us_ = 0;  // wall time of the rewind key's last press or repeat
};

}  // namespace drops::host
