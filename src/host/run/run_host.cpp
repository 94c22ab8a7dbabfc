// SPDX-License-Identifier: MIT
#include "host/run/run_host.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include "host/outputs/atomic_file.h"
#include "host/outputs/new_file.h"
#include "host/system/language.h"
#include "host/system/local_time.h"
#include "host/system/streams.h"
#include "host/terminal/shown_text.h"
#include "session/hotkeys.h"

namespace drops::host {

std::int64_t wall_clock_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

RunHost::RunHost(const Options& options, double default_speed)
    : options_(options),
      default_speed_(default_speed),
      screenshots_(options.screenshots),
      recording_(options.machine.timer_clock, 0, options.duration,
                 options.speaker == session::Speaker::kFiltered && !options.record_audio_exact),
      console_(options.console_encoding, /*drop_escape_sequences=*/true),
      redirected_(options.console_encoding, /*drop_escape_sequences=*/false),
      stdout_is_output_(options.trace_path == "-" || options.audio_path == "-" ||
                        std::ranges::count(options.video_paths, "-") > 0 ||
                        std::ranges::any_of(options.screenshots, [](const Screenshot& shot) {
                          return shot.path == "-";
                        })) {}

session::SessionConfig RunHost::session_config() const {
  session::SessionConfig config;
  config.machine = machine_config();
  if (options_.keys) config.script = *options_.keys;
  config.keys_closed = options_.keys.has_value() || !live_keys();
  config.start_at = options_.start_at;
  config.end_at = options_.duration;
  if (options_.keys_end && (!config.end_at || *options_.keys_end < *config.end_at)) {
    config.end_at = options_.keys_end;  // the recorded session ended there
  }
  config.speed = options_.speed.value_or(default_speed_);
  config.speaker = options_.speaker;
  return config;
}

bool RunHost::open_outputs(std::string& error) {
  // From the first temporary on, a signal must not end the process without removing it.
  signals_.install();
  if (!options_.trace_path.empty()) {
    trace_.emplace();
    if (!trace_->open(options_.trace_path, error)) return false;
  }
  if (!options_.audio_path.empty() && !recording_.open_sound(options_.audio_path, error)) {
    return false;
  }
  for (const std::string& path : options_.video_paths) {
    if (!recording_.open_video(*video_format_of(path), path, error, options_.video_quality,
                               options_.video_size)) {
      return false;
    }
  }
  return true;
}

void RunHost::run(session::Session& session) {
  const machine::MachineConfig machine = session.machine().config();
  const std::string console = console_description(machine.stdout_is_console);
  if (!options_.keys_console.empty() && options_.keys_console != console) {
    // The recorded console comes from the key file, which may hold anything.
    const std::string text = error_report(
        tr_format("the keys were recorded with {}, and here it is {}: the run will differ from "
                  "the recorded one",
                  options_.keys_console, console));
    system::write_text(2, text);
  }
  if (!recording_.empty()) session.add_recorder(&recording_);
  session.add_recorder(this);
  session_ = &session;
  session.watch_end_flag(&EndSignals::flag());
  session.set_stdin_reader([](std::uint8_t& byte) {
    for (;;) {
      const ssize_t count = ::read(0, &byte, 1);
      if (count == 1) return true;
      // A signal that ends the run also ends the input; any other interruption is retried.
      if (count < 0 && errno == EINTR && !EndSignals::received()) continue;
      return false;
    }
  });
  loop(session);
}

void RunHost::end_if_signalled(session::Session& session) {
  if (EndSignals::received() && !session.end_requested()) session.request_end();
}

void RunHost::show_progress_on_terminal(bool always) {
  const bool writes_files = !options_.trace_path.empty() || !options_.screenshots.empty() ||
                            !options_.audio_path.empty() || !options_.video_paths.empty();
  if ((always || writes_files) && system::is_terminal(2)) {
    progress_.emplace(2, ProgressLine::WallClock::now(), system::terminal_takes_escapes(2));
  }
}

void RunHost::show_player_status(const session::Session& session) {
  if (!progress_) return;
  player_status_ = true;
  std::string state;
  if (session.rewinding()) {
    state = tr_format("rewinding {}", session::speed_text(session.rewind_rate()));
  } else if (session.seeking()) {
    state = tr_format("seeking to {} s", format_seconds(session.seek_target()));
  } else if (session.ended()) {
    state = tr("ended");
  } else if (session.paused()) {
    state = tr("paused");
  } else if (session.awaiting_person()) {
    state = tr("waiting for a key");
  } else {
    state = tr_format("speed {}", session::speed_text(session.pace()));
  }
  if (std::chrono::steady_clock::now() < said_until_) state += "  " + said_;
  // The cycles of the whole run, once keys have stopped coming for a while: each key
  // changes them, and working them out is a run of its own.
  const std::size_t keys = session.live_keys().size();
  const auto wall = std::chrono::steady_clock::now();
  if (keys != keys_seen_) {
    keys_seen_ = keys;
    keys_changed_at_ = wall;
  }
  int of_cycles = 0;
  if (session.future_known() ||
      (!session.seeking() && wall - keys_changed_at_ >= kFutureAfterKeys)) {
    of_cycles = static_cast<int>(session.future().cycle_starts.size());
  }
  progress_->set_player(session.cycle_number(), state, of_cycles);
  // Kept off the console's unfinished line, such as the key prompt: below it then.
  progress_->set_below(!console_.at_line_start());
  progress_->update(session.position(), ProgressLine::WallClock::now());
}

void RunHost::take_status_off() {
  if (progress_) progress_->clear();
}

void RunHost::on_refresh(const session::Moment& moment) {
  if (moment.held_back) {
    if (progress_ && !player_status_ && console_.at_line_start()) {
      progress_->update(moment.now, ProgressLine::WallClock::now());
    }
    return;
  }
  if (progress_ && !player_status_ && console_.at_line_start()) {
    progress_->update(moment.now, ProgressLine::WallClock::now());
  }
}

bool RunHost::wants_frame(const session::Moment& moment) {
  return screenshots_.due_before(moment.next_refresh);
}

void RunHost::on_frame(const machine::Frame& frame, const session::Moment& moment) {
  screenshots_.take(frame, moment.next_refresh, errors_);
}

void RunHost::on_seek_landed(session::SeekLanding how, const session::Moment& moment,
                             const machine::BeeperChange& /*beeper*/) {
  if (how == session::SeekLanding::kRunEnded) {
    ended_before_target_ = true;
    return;
  }
  if (moment.now <= console_shown_until_) {
    console_replay_until_ = console_shown_until_;
    // The prompt a seek back left behind is ended, for the status line to show below it.
    if (player_status_ && !stdout_is_output_) {
      if (progress_) progress_->clear();
      console_.end_line();
    }
  }
  if (trace_) {
    trace_->write({machine::cycles_to_microseconds(moment.now),
                   "seek",
                   {{"shown_from",
                     static_cast<std::int64_t>(machine::cycles_to_microseconds(moment.session))}}});
  }
  if (segments_++ == 1 && options_.start_at > 0 && !recording_.empty()) {
    // --start-at: the recordings begin here, not at the run's start.
    system::write_text(2, tr_format("drops: the recordings start at {} s of the run\n",
                                    format_seconds(moment.now)));
  }
}

void RunHost::on_console_output(std::span<const std::uint8_t> bytes) {
  // After a seek back, the text of the stretch already shown is on the terminal: not
  // written a second time (the report at the run's end would be).
  const machine::Cycles now = session_ ? session_->now() : 0;
  if (console_replay_until_ && now <= *console_replay_until_) return;
  console_replay_until_.reset();
  console_shown_until_ = std::max(console_shown_until_, now);
  if (progress_) progress_->clear();
  if (!stdout_is_output_) console_.write(bytes);
}

void RunHost::on_stdout(std::span<const std::uint8_t> bytes) {
  if (!stdout_is_output_) redirected_.write(bytes);
}

void RunHost::on_run_event(machine::RunEvent event, const session::Moment& /*moment*/) {
  if (progress_ && event == machine::RunEvent::kCycle && !player_status_) {
    progress_->count_cycle();
  }
}

void RunHost::on_trace(const machine::TraceEvent& event) {
  if (trace_) trace_->write(event);
}

bool RunHost::finish(session::Session& session, std::string& error) {
  session.remove_recorder(this);
  session.remove_recorder(&recording_);
  end_requested_at_ = session.end_requested_at();
  return finish_outputs(session.machine(), session.shown_time(), session.seek_target(),
                        session.live_keys(), error);
}

bool RunHost::finish_outputs(machine::Machine& machine, machine::Cycles shown_time,
                             machine::Cycles seek_target,
                             const std::vector<session::ScheduledKey>& live_keys,
                             std::string& error) {
  console_.finish();
  redirected_.finish();
  for (const ConsoleStream* stream : {&console_, &redirected_}) {
    if (stream->failure()) {
      errors_.push_back(tr_format("standard output: {}", error_text(stream->failure())));
    }
  }
  // A video's encoders finish their work before any file is committed: memory running out
  // there is an internal error, which keeps every output.
  if (!recording_.empty()) {
    machine::Frame frame;
    machine.display().compose(frame);
    recording_.complete(frame, shown_time);
  }
  if (!screenshots_.empty()) {
    machine::Frame frame;
    machine.display().compose(frame);
    screenshots_.take_at_end(frame, machine.now(), errors_);
  }
  if (ended_before_target_) {
    system::write_text(
        2, tr_format("drops: the run ended at {} s, before the {} s it was to be shown from\n",
                     format_seconds(machine.now()), format_seconds(seek_target)));
  }
  std::string failure;
  write_keys(live_keys, machine.now(), machine.config(), errors_);
  if (trace_ && !trace_->finish(failure)) errors_.push_back(failure);
  if (!recording_.empty()) {
    machine::Frame frame;
    machine.display().compose(frame);
    recording_.finish(frame, shown_time, errors_);
  }
  if (progress_) {
    if (!console_.at_line_start()) progress_->break_line();  // below the console's last line
    progress_->finish(machine.now(), ProgressLine::WallClock::now());
  }
  trace_.reset();
  progress_.reset();
  signals_.uninstall();
  error.clear();
  for (const std::string& message : errors_) {
    error += error.empty() ? "" : "\n";
    error += message;
  }
  return errors_.empty();
}

std::string RunHost::key_file_text(const std::vector<session::ScheduledKey>& live_keys,
                                   machine::Cycles end, std::optional<machine::Cycles> ended_at,
                                   const machine::MachineConfig& machine) const {
  // Every key that reached the keyboard: the script's up to the end, and the live ones.
  std::vector<ScriptedKey> keys = live_keys;
  if (options_.keys) {
    for (const ScriptedKey& key : *options_.keys) {
      if (key.at <= end) keys.push_back(key);
    }
  }
  std::ranges::stable_sort(keys, {}, &ScriptedKey::at);
  return format_key_recording(keys, ended_at, console_description(machine.stdout_is_console));
}

void RunHost::write_keys(const std::vector<session::ScheduledKey>& live_keys, machine::Cycles end,
                         const machine::MachineConfig& machine, std::vector<std::string>& errors) {
  if (options_.record_keys_path.empty()) return;
  AtomicFile file;
  std::string error;
  if (!file.open(options_.record_keys_path, error)) {
    errors.push_back(error);
    return;
  }
  file.write(key_file_text(live_keys, end, end_requested_at_, machine));
  if (!file.commit(error)) errors.push_back(error);
}

std::string RunHost::save_keys_so_far(const session::Session& session) {
  // While a seek or a rewind runs the run stands where it was asked from; its keys are
  // the ones before that.
  const machine::Cycles now = session.seeking() ? session.seek_target() : session.now();
  std::vector<session::ScheduledKey> keys = session.live_keys();
  std::erase_if(keys, [now](const session::ScheduledKey& key) { return key.at > now; });
  // The name is taken first, never through a link or over a file that has it.
  const NewFiles taken = take_new_files(dated_stem(), {".keys"});
  std::string error = taken.error;
  if (error.empty()) {
    AtomicFile file;
    if (file.open(taken.paths[0], error)) {
      file.write(key_file_text(keys, now, now, session.machine().config()));
      if (file.commit(error)) return tr_format("keys saved to {}", shown_text(taken.paths[0]));
    }
    give_back_new_file(taken.paths[0]);
  }
  return tr_format("keys not saved: {}", error);
}

void RunHost::say_on_status(std::string message) {
  said_ = std::move(message);
  said_until_ = std::chrono::steady_clock::now() + std::chrono::seconds(4);
}

std::string dated_stem() {
  const std::time_t now = std::time(nullptr);
  const std::tm local = system::local_time(now);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return std::string("drops-") + stamp;
}

}  // namespace drops::host
