// SPDX-License-Identifier: MIT
#include "host/run/headless.h"

#include <time.h>

#include <algorithm>

#include "session/hotkeys.h"

namespace drops::host {

namespace {

// An unthrottled run gives the loop back control after this much virtual time, so that
// signals and keys are seen.
constexpr machine::Cycles kUnthrottledSlice = machine::kCyclesPerSecond;
// The longest the loop sleeps before it looks at the terminal again (a hotkey answers
// within it at every speed).
constexpr std::int64_t kLongestWaitUs = 10'000;
// A key's repeats while held come faster than this; a new press after a longer gap.
constexpr std::int64_t kRewindRepeatUs = 800'000;

void sleep_until(std::int64_t wall_us) {
  const std::int64_t now = wall_clock_us();
  if (wall_us <= now) return;
  const std::int64_t wait = wall_us - now;
  timespec pause{.tv_sec = static_cast<time_t>(wait / 1'000'000),
                 .tv_nsec = static_cast<long>(wait % 1'000'000 * 1000)};
  ::nanosleep(&pause, nullptr);  // a signal ends it early, and the loop looks again
}

}  // namespace

HeadlessHost::HeadlessHost(const Options& options) : RunHost(options, session::kUnthrottled) {
  // With a script, or without a terminal (standard input redirected, or none could be
  // used), the keyboard stays untouched, and a wait for a key ends the run instead of
  // hanging.
  if (!options.keys && options.machine.stdin_is_console) {
    terminal_.emplace(0);
    if (!terminal_->active()) terminal_.reset();
  }
  // A run a person controls from the terminal shows where it stands, files or not.
  show_progress_on_terminal(/*always=*/terminal_.has_value());
}

void HeadlessHost::take_terminal_keys(session::Session& session) {
  // Keys typed while a seek runs would land in a past being replayed: the session drops
  // them.
  for (const machine::KeyStroke& stroke : terminal_->read_available()) session.press_key(stroke);
  for (const TerminalHotkey key : terminal_->take_hotkeys()) {
    const session::HostHotkey hotkey = session::hotkey_for_terminal_key(key);
    if (hotkey == session::HostHotkey::kRewind) {
      // A terminal tells no key's release: rewind goes on until its key is pressed again,
      // and the repeats of a held key (each within kRewindRepeatUs of the one before) are
      // that one press.
      const std::int64_t wall = wall_clock_us();
      const bool repeat = wall - rewind_pressed_us_ < kRewindRepeatUs;
      rewind_pressed_us_ = wall;
      if (repeat) continue;
      if (session.rewinding()) {
        session.set_rewinding(false);
        continue;
      }
    }
    if (hotkey == session::HostHotkey::kSaveKeys) {
      say_on_status(save_keys_so_far(session));
      continue;
    }
    session::perform(session, hotkey);
  }
  if (terminal_->ended()) {
    // The terminal hung up: no key comes any more, and the player's pause ends.
    session.set_paused(false);
    terminal_.reset();
  }
}

void HeadlessHost::loop(session::Session& session) {
  for (;;) {
    end_if_signalled(session);
    if (terminal_) take_terminal_keys(session);
    const std::int64_t wall = wall_clock_us();
    machine::Cycles target = session.paced_target(wall);
    if (target == machine::kNever && !session.seeking()) target = session.now() + kUnthrottledSlice;
    const bool going = session.advance_to(target);
    if (terminal_) show_player_status(session);
    if (!going) return;
    if (session.seeking() && !session.rewinding()) continue;
    // Sleep until the next refresh is due (or, paused, a while), looking at the terminal.
    const std::int64_t now = wall_clock_us();
    const std::int64_t due =
        std::min(session.wall_time_of_next_refresh(now).value_or(now + kLongestWaitUs),
                 now + kLongestWaitUs);
    if (due <= now) continue;
    if (terminal_) {
      terminal_->wait_for_input(static_cast<int>((due - now + 999) / 1000));
    } else if (!session.paused()) {
      sleep_until(due);
    }
  }
}

bool HeadlessHost::finish(session::Session& session, std::string& error) {
  terminal_.reset();  // the terminal's own settings back before anything more is written
  return RunHost::finish(session, error);
}

}  // namespace drops::host
