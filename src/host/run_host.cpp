#include "host/run_host.h"

#include <unistd.h>

#include <cerrno>

namespace drops::host {

RunHost::RunHost(const Options& options, double default_speed)
    : options_(options),
      pacer_(options.speed.value_or(default_speed)),
      screenshots_(options.screenshots),
      console_(options.console_encoding, /*drop_escape_sequences=*/true),
      redirected_(options.console_encoding, /*drop_escape_sequences=*/false) {}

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
  return true;
}

void RunHost::start(platform::Machine& machine) {
  if (options_.duration) machine.set_host_deadline(*options_.duration);
  next_refresh_ = machine.clock().due(platform::TimedEvent::kDisplayRefresh);
}

void RunHost::on_refresh(platform::Machine& machine) {
  next_refresh_ = machine.clock().due(platform::TimedEvent::kDisplayRefresh);
  if (EndSignals::received() && !end_asked_) {
    end_asked_ = true;
    machine.request_end();
  }
  if (audio_) audio_->catch_up(machine.now());
  pacer_.wait_until(machine.now(), EndSignals::flag());
}

bool RunHost::wants_frame(platform::Cycles /*now*/) {
  return screenshots_.due_before(next_refresh_);
}

void RunHost::on_frame(const platform::Frame& frame, platform::Cycles /*now*/) {
  screenshots_.take(frame, next_refresh_, errors_);
}

void RunHost::on_deadline(platform::Machine& machine) {
  if (options_.duration && machine.now() >= *options_.duration && !end_asked_) {
    end_asked_ = true;
    machine.request_end();
  }
}

void RunHost::on_beeper(const platform::BeeperChange& change) {
  if (audio_) audio_->add(change);
}

void RunHost::on_console_output(std::span<const std::uint8_t> bytes) {
  console_.write(bytes);
}

void RunHost::write_stdout(std::span<const std::uint8_t> bytes) {
  redirected_.write(bytes);
}

bool RunHost::read_stdin_byte(std::uint8_t& byte) {
  for (;;) {
    const ssize_t count = ::read(0, &byte, 1);
    if (count == 1) return true;
    // A signal that ends the run also ends the input; any other interruption is retried.
    if (count < 0 && errno == EINTR && !EndSignals::received()) continue;
    return false;
  }
}

void RunHost::on_trace(const platform::TraceEvent& event) {
  if (trace_) trace_->write(event);
}

bool RunHost::finish(platform::Machine& machine, std::string& error) {
  console_.finish();
  redirected_.finish();
  if (!screenshots_.empty()) {
    platform::Frame frame;
    machine.display().compose(frame);
    screenshots_.take_all(frame, errors_);
  }
  std::string failure;
  if (trace_ && !trace_->finish(failure)) errors_.push_back(failure);
  if (audio_ && !audio_->finish(machine.now(), failure)) errors_.push_back(failure);
  trace_.reset();
  audio_.reset();
  signals_.uninstall();
  error.clear();
  for (const std::string& message : errors_) {
    error += error.empty() ? "" : "\n";
    error += message;
  }
  return errors_.empty();
}

}  // namespace drops::host
