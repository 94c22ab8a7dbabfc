#include "host/run/headless.h"

#include "host/run/end_signals.h"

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

void HeadlessHost::take_terminal_keys(platform::Machine& machine) {
  // Every key from the terminal is kept, for --record-keys and replays; keys typed while a
  // seek runs would land in a past being replayed.
  for (const platform::KeyStroke& stroke : terminal_->read_available()) {
    if (holding_back()) continue;
    machine.keyboard().press(stroke);
    player().on_key(machine.now(), stroke);
  }
  for (const TerminalHotkey hotkey : terminal_->take_hotkeys()) use_hotkey(hotkey, machine);
}

void HeadlessHost::use_hotkey(TerminalHotkey hotkey, platform::Machine& machine) {
  constexpr std::int64_t kSeekStep = 10 * static_cast<std::int64_t>(platform::kCyclesPerSecond);
  const platform::Cycles at = player().position(machine.now());
  switch (hotkey) {
    case TerminalHotkey::kF11:
      player().set_paused(!player().paused());
      restart_pacing();
      break;
    case TerminalHotkey::kShiftF11:
      if (player().paused()) {
        player().step();
      } else {
        player().set_paused(true);
      }
      break;
    case TerminalHotkey::kCtrlF11:
      player().seek_by(at, -kSeekStep);
      break;
    case TerminalHotkey::kCtrlShiftF11:
      player().restart(at);
      break;
    case TerminalHotkey::kF12:
    case TerminalHotkey::kShiftF12:
      player().set_speed(hotkey == TerminalHotkey::kF12 ? faster_speed(player().chosen_speed())
                                                        : slower_speed(player().chosen_speed()));
      restart_pacing();
      break;
    case TerminalHotkey::kCtrlF12:
      player().seek_by(at, kSeekStep);
      break;
    case TerminalHotkey::kCtrlShiftF12:
      player().next_landing(at);
      break;
  }
}

void HeadlessHost::wait_while_paused(platform::Machine& machine) {
  while (player().paused() && terminal_ && !terminal_->ended() && !EndSignals::received() &&
         !player().seeking()) {
    if (player().take_step()) break;
    terminal_->wait_for_input(100);
    take_terminal_keys(machine);
  }
  restart_pacing();
}

void HeadlessHost::on_refresh(platform::Machine& machine) {
  if (terminal_) {
    take_terminal_keys(machine);
    if (player().paused() && !holding_back()) wait_while_paused(machine);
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
