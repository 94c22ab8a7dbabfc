#include "host/run/headless.h"

namespace drops::host {

void HeadlessHost::start(platform::Machine& machine) {
  RunHost::start(machine);
  show_progress_on_terminal();
  const Options& run = options();
  if (run.keys) {
    apply_key_script(machine, *run.keys);
    return;
  }
  if (run.machine.stdin_is_console) {
    terminal_.emplace(0);
    if (terminal_->active()) return;
    terminal_.reset();
  }
  // Standard input is redirected (or no terminal could be used): the keyboard stays
  // untouched, and a wait for a key ends the run instead of hanging.
  machine.keyboard().close_input();
}

void HeadlessHost::on_refresh(platform::Machine& machine) {
  if (terminal_) {
    terminal_->pump(machine.keyboard());
    if (terminal_->ended()) {
      machine.keyboard().close_input();
      terminal_.reset();
    }
  }
  RunHost::on_refresh(machine);
}

bool HeadlessHost::finish(platform::Machine& machine, std::string& error) {
  terminal_.reset();  // the terminal's own settings back before anything more is written
  return RunHost::finish(machine, error);
}

}  // namespace drops::host
