#include "host/run/headless.h"

namespace drops::host {

void HeadlessHost::start(platform::Machine& machine) {
  RunHost::start(machine);
  const Options& run = options();
  if (run.keys) {
    apply_key_script(machine, *run.keys);
    if (player().segments() == 1) show_progress_on_terminal();
    return;
  }
  if (player().segments() > 1) {
    // A replay: the terminal goes on as it was; redirected input is read again.
    if (!terminal_) machine.keyboard().close_input();
    return;
  }
  show_progress_on_terminal();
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
    // Every key from the terminal is kept, for --record-keys.
    for (const platform::KeyStroke& stroke : terminal_->read_available()) {
      machine.keyboard().press(stroke);
      player().on_key(machine.now(), stroke);
    }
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
