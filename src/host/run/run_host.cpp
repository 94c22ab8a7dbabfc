#include "host/run/run_host.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "host/outputs/atomic_file.h"
#include "host/system/streams.h"

namespace drops::host {

RunHost::RunHost(const Options& options, double default_speed)
    : options_(options),
      pacer_(options.speed.value_or(default_speed)),
      player_(options.speed.value_or(default_speed), options.start_at),
      screenshots_(options.screenshots),
      console_(options.console_encoding, /*drop_escape_sequences=*/true),
      redirected_(options.console_encoding, /*drop_escape_sequences=*/false),
      stdout_is_output_(options.trace_path == "-" || options.audio_path == "-" ||
                        options.video_path == "-" ||
                        std::ranges::any_of(options.screenshots, [](const Screenshot& shot) {
                          return shot.path == "-";
                        })) {}

bool RunHost::open_outputs(std::string& error) {
  // From the first temporary on, a signal must not end the process without removing it.
  signals_.install();
  if (!options_.trace_path.empty()) {
    trace_.emplace();
    if (!trace_->open(options_.trace_path, error)) return false;
  }
  if (!options_.audio_path.empty()) {
    audio_.emplace(options_.machine.timer_clock);
    if (!audio_->open(options_.audio_path, error)) return false;
  }
  if (!options_.video_path.empty()) {
    video_.emplace(*video_format_of(options_.video_path), options_.machine.timer_clock);
    if (!video_->open(options_.video_path, error)) return false;
  }
  return true;
}

platform::Cycles RunHost::recording_end(platform::Cycles now) const {
  return options_.duration && *options_.duration < now ? *options_.duration : now;
}

void RunHost::show_progress_on_terminal() {
  const bool writes_files = !options_.trace_path.empty() || !options_.screenshots.empty() ||
                            !options_.audio_path.empty() || !options_.video_path.empty();
  if (writes_files && system::is_terminal(2)) progress_.emplace(2, ProgressLine::WallClock::now());
}

void RunHost::start(platform::Machine& machine) {
  machine_ = &machine;
  player_.begin_segment(machine);
  stdin_replayed_ = 0;
  end_asked_ = false;
  if (options_.duration) machine.set_host_deadline(*options_.duration);
  if (options_.duration && video_) video_->set_end(*options_.duration);
  next_refresh_ = machine.clock().due(platform::TimedEvent::kDisplayRefresh);
}

void RunHost::on_refresh(platform::Machine& machine) {
  next_refresh_ = machine.clock().due(platform::TimedEvent::kDisplayRefresh);
  if (player_.at_refresh(machine.now())) finish_seek(machine);
  if (EndSignals::received() && !end_asked_) {
    end_asked_ = true;
    machine.request_end();
  }
  if (player_.holding_back(machine.now())) {
    if (progress_ && console_.at_line_start()) {
      progress_->update(machine.now(), ProgressLine::WallClock::now());
    }
    return;
  }
  if (audio_) audio_->catch_up(player_.session_time(recording_end(machine.now())));
  if (video_) video_->catch_up(player_.session_time(machine.now()));
  // A wait for a key that only a person can give runs no faster than wall time (a
  // recording grows no faster than the clock), and the progress line keeps off the
  // console's unfinished line, such as the key prompt.
  const bool person_awaited = !options_.keys && machine.console().waiting_for_key();
  if (progress_ && !person_awaited && console_.at_line_start()) {
    progress_->update(machine.now(), ProgressLine::WallClock::now());
  }
  pacer_.wait_until(machine.now(), EndSignals::flag(), person_awaited);
}

bool RunHost::wants_frame(platform::Cycles now) {
  if (screenshots_.due_before(next_refresh_)) return true;
  return video_ && !player_.holding_back(now) && video_->wants(player_.session_time(now));
}

void RunHost::on_frame(const platform::Frame& frame, platform::Cycles now) {
  screenshots_.take(frame, next_refresh_, errors_);
  if (player_.holding_back(now)) return;
  const platform::Cycles shown = player_.session_time(now);
  if (video_ && video_->wants(shown)) video_->add_refresh(frame, shown);
}

void RunHost::finish_seek(platform::Machine& machine) {
  const platform::Cycles now = machine.now();
  if (trace_) {
    trace_->write({machine.now_us(),
                   "seek",
                   {{"shown_from", static_cast<std::int64_t>(platform::cycles_to_microseconds(
                                       player_.session_time(now)))}}});
  }
  platform::BeeperChange beeper = player_.beeper();
  beeper.time = player_.session_time(now);
  if (audio_) audio_->add(beeper);
  if (video_) {
    video_->add_beeper(beeper);
    if (options_.duration) video_->set_end(player_.session_time(*options_.duration));
  }
  on_seek_done(beeper);
  restart_pacing();
  if (player_.segments() == 1 && (audio_ || video_)) {
    // --start-at: the recordings begin here, not at the run's start.
    std::fprintf(stderr, "drops: the recordings start at %s s of the run\n",
                 format_seconds(now).c_str());
  }
}

void RunHost::on_deadline(platform::Machine& machine) {
  if (options_.duration && machine.now() >= *options_.duration && !end_asked_) {
    end_asked_ = true;
    machine.request_end();
  }
}

void RunHost::on_beeper(const platform::BeeperChange& change) {
  player_.note_beeper(change);
  if (player_.holding_back(change.time)) return;
  platform::BeeperChange shown = change;
  shown.time = player_.session_time(change.time);
  if (audio_) audio_->add(shown);
  if (video_) video_->add_beeper(shown);
}

void RunHost::on_console_output(std::span<const std::uint8_t> bytes) {
  if (holding_back()) return;
  if (progress_) progress_->clear();
  if (!stdout_is_output_) console_.write(bytes);
}

void RunHost::write_stdout(std::span<const std::uint8_t> bytes) {
  if (holding_back()) return;
  if (!stdout_is_output_) redirected_.write(bytes);
}

bool RunHost::read_stdin_byte(std::uint8_t& byte) {
  // A replay reads again what the run before it read.
  if (stdin_replayed_ < stdin_bytes_.size()) {
    byte = stdin_bytes_[stdin_replayed_++];
    return true;
  }
  for (;;) {
    const ssize_t count = ::read(0, &byte, 1);
    if (count == 1) {
      stdin_bytes_.push_back(byte);
      ++stdin_replayed_;
      return true;
    }
    // A signal that ends the run also ends the input; any other interruption is retried.
    if (count < 0 && errno == EINTR && !EndSignals::received()) continue;
    return false;
  }
}

void RunHost::on_trace(const platform::TraceEvent& event) {
  const platform::Cycles now = machine_ ? machine_->now() : 0;
  player_.on_trace(now, event.event);
  // A run that ends before the time it was to be shown from still says how it ended.
  if (player_.holding_back(now) && event.event != "end") return;
  if (progress_ && event.event == "cycle") progress_->count_cycle();
  if (trace_) trace_->write(event);
}

bool RunHost::finish(platform::Machine& machine, std::string& error) {
  console_.finish();
  redirected_.finish();
  for (const ConsoleStream* stream : {&console_, &redirected_}) {
    if (stream->failure()) {
      errors_.push_back(fmt::format("standard output: {}", std::strerror(stream->failure())));
    }
  }
  if (!screenshots_.empty()) {
    platform::Frame frame;
    machine.display().compose(frame);
    screenshots_.take_at_end(frame, machine.now(), errors_);
  }
  if (player_.seeking()) {
    std::fprintf(stderr, "drops: the run ended at %s s, before the %s s it was to be shown from\n",
                 format_seconds(machine.now()).c_str(), format_seconds(player_.target()).c_str());
  }
  std::string failure;
  write_keys(errors_);
  if (trace_ && !trace_->finish(failure)) errors_.push_back(failure);
  const platform::Cycles shown_end = player_.shown_time(recording_end(machine.now()));
  if (audio_ && !audio_->finish(shown_end, failure)) errors_.push_back(failure);
  if (video_) {
    platform::Frame frame;
    machine.display().compose(frame);
    if (!video_->finish(frame, player_.shown_time(machine.now()), failure)) {
      errors_.push_back(failure);
    }
  }
  if (progress_) {
    if (!console_.at_line_start()) progress_->break_line();  // below the console's last line
    progress_->finish(machine.now(), ProgressLine::WallClock::now());
  }
  trace_.reset();
  audio_.reset();
  video_.reset();
  progress_.reset();
  signals_.uninstall();
  error.clear();
  for (const std::string& message : errors_) {
    error += error.empty() ? "" : "\n";
    error += message;
  }
  return errors_.empty();
}

void RunHost::write_keys(std::vector<std::string>& errors) {
  if (options_.record_keys_path.empty()) return;
  // Every key that reached the keyboard: the script's up to the end, and the live ones.
  std::vector<ScriptedKey> keys = player_.keys();
  const platform::Cycles end = machine_ ? machine_->now() : 0;
  if (options_.keys) {
    for (const ScriptedKey& key : *options_.keys) {
      if (key.at <= end) keys.push_back(key);
    }
  }
  std::ranges::stable_sort(keys, {}, &ScriptedKey::at);
  AtomicFile file;
  std::string error;
  if (!file.open(options_.record_keys_path, error)) {
    errors.push_back(error);
    return;
  }
  const std::string text = format_key_recording(keys);
  file.write(text);
  if (!file.commit(error)) errors.push_back(error);
}

}  // namespace drops::host
