// The headless front end: no window and no audio device. Keys come from a --keys script,
// from the terminal when standard input is one, or not at all when standard input is
// redirected (the program then reads its bytes). Unthrottled unless --speed says otherwise.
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
  std::optional<TerminalKeySource> terminal_;
};

}  // namespace drops::host
