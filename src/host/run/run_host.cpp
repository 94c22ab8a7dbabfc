#include "host/run/run_host.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "host/outputs/atomic_file.h"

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
      console_(options.console_encoding, /*drop_escape_sequences=*/true),
      redirected_(options.console_encoding, /*drop_escape_sequences=*/false),
      stdout_is_output_(options.trace_path == "-" || options.audio_path == "-" ||
                        options.video_path == "-" ||
                        std::ranges::any_of(options.screenshots, [](const Screenshot& shot) {
                          return shot.path == "-";
                        })) {}

api::SessionConfig RunHost::session_config() const {
  api::SessionConfig config;
  config.machine = machine_config();
  if (options_.keys) {
    for (const ScriptedKey& key : *options_.keys) config.script.push_back({key.at, key.stroke});
  }
  config.keys_closed = options_.keys.has_value() || !live_keys();
  config.start_at = options_.start_at;
  config.end_at = options_.duration;
  config.speed = options_.speed.value_or(default_speed_);
  return config;
}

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
  if (options_.duration) {
    duration_session_ = *options_.duration;
    if (video_) video_->set_end(duration_session_);
  }
  return true;
}

void RunHost::run(api::Session& session) {
  session.add_recorder(this);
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

void RunHost::end_if_signalled(api::Session& session) {
  if (EndSignals::received() && !session.end_requested()) session.request_end();
}

platform::Cycles RunHost::recording_end(platform::Cycles now) const {
  return std::min(duration_session_, now);
}

void RunHost::show_progress_on_terminal() {
  const bool writes_files = !options_.trace_path.empty() || !options_.screenshots.empty() ||
                            !options_.audio_path.empty() || !options_.video_path.empty();
  if (writes_files && ::isatty(2) == 1) progress_.emplace(2, ProgressLine::WallClock::now());
}

void RunHost::on_refresh(const api::Moment& moment) {
  if (moment.held_back) {
    if (progress_ && console_.at_line_start()) {
      progress_->update(moment.now, ProgressLine::WallClock::now());
    }
    return;
  }
  if (audio_) audio_->catch_up(recording_end(moment.session));
  if (video_) video_->catch_up(moment.session);
  if (progress_ && console_.at_line_start()) {
    progress_->update(moment.now, ProgressLine::WallClock::now());
  }
}

bool RunHost::wants_frame(const api::Moment& moment) {
  if (screenshots_.due_before(moment.next_refresh)) return true;
  return video_ && !moment.held_back && video_->wants(moment.session);
}

void RunHost::on_frame(const platform::Frame& frame, const api::Moment& moment) {
  screenshots_.take(frame, moment.next_refresh, errors_);
  if (moment.held_back) return;
  if (video_ && video_->wants(moment.session)) video_->add_refresh(frame, moment.session);
}

void RunHost::on_seek_landed(api::SeekLanding how, const api::Moment& moment,
                             const platform::BeeperChange& beeper) {
  if (how == api::SeekLanding::kRunEnded) {
    ended_before_target_ = true;
    return;
  }
  if (trace_) {
    trace_->write({platform::cycles_to_microseconds(moment.now),
                   "seek",
                   {{"shown_from", static_cast<std::int64_t>(
                                       platform::cycles_to_microseconds(moment.session))}}});
  }
  if (audio_) audio_->add(beeper);
  if (options_.duration) {
    // --duration is virtual time: where it falls in the session from here on.
    const std::int64_t offset =
        static_cast<std::int64_t>(moment.session) - static_cast<std::int64_t>(moment.now);
    const std::int64_t end = static_cast<std::int64_t>(*options_.duration) + offset;
    duration_session_ = end < 0 ? 0 : static_cast<platform::Cycles>(end);
  }
  if (video_) {
    video_->add_beeper(beeper);
    if (options_.duration) video_->set_end(duration_session_);
  }
  if (segments_++ == 1 && options_.start_at > 0 && (audio_ || video_)) {
    // --start-at: the recordings begin here, not at the run's start.
    std::fprintf(stderr, "drops: the recordings start at %s s of the run\n",
                 format_seconds(moment.now).c_str());
  }
}

void RunHost::on_beeper(const platform::BeeperChange& change) {
  if (audio_) audio_->add(change);
  if (video_) video_->add_beeper(change);
}

void RunHost::on_console_output(std::span<const std::uint8_t> bytes) {
  if (progress_) progress_->clear();
  if (!stdout_is_output_) console_.write(bytes);
}

void RunHost::on_stdout(std::span<const std::uint8_t> bytes) {
  if (!stdout_is_output_) redirected_.write(bytes);
}

void RunHost::on_run_event(platform::RunEvent event, const api::Moment& /*moment*/) {
  if (progress_ && event == platform::RunEvent::kCycle) progress_->count_cycle();
}

void RunHost::on_trace(const platform::TraceEvent& event) {
  if (trace_) trace_->write(event);
}

bool RunHost::finish(api::Session& session, std::string& error) {
  session.remove_recorder(this);
  return finish_outputs(session.machine(), session.shown_time(), session.seek_target(),
                        session.live_keys(), error);
}

bool RunHost::finish_outputs(platform::Machine& machine, platform::Cycles shown_time,
                             platform::Cycles seek_target,
                             const std::vector<api::ScheduledKey>& live_keys,
                             std::string& error) {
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
  if (ended_before_target_) {
    std::fprintf(stderr, "drops: the run ended at %s s, before the %s s it was to be shown from\n",
                 format_seconds(machine.now()).c_str(),
                 format_seconds(seek_target).c_str());
  }
  std::string failure;
  write_keys(live_keys, machine.now(), errors_);
  if (trace_ && !trace_->finish(failure)) errors_.push_back(failure);
  const platform::Cycles shown_end = recording_end(shown_time);
  if (audio_ && !audio_->finish(shown_end, failure)) errors_.push_back(failure);
  if (video_) {
    platform::Frame frame;
    machine.display().compose(frame);
    if (!video_->finish(frame, shown_time, failure)) errors_.push_back(failure);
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

void RunHost::write_keys(const std::vector<api::ScheduledKey>& live_keys, platform::Cycles end,
                         std::vector<std::string>& errors) {
  if (options_.record_keys_path.empty()) return;
  // Every key that reached the keyboard: the script's up to the end, and the live ones.
  std::vector<ScriptedKey> keys;
  for (const api::ScheduledKey& key : live_keys) keys.push_back({key.at, key.stroke});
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
