#include "api/run_session.h"

#include <algorithm>
#include <exception>

#include "animation/test_module.h"
#include "api/trace_format.h"
#include "lifetime/program.h"

namespace drops::api {

RunSession::RunSession(const platform::MachineConfig& config, bool keys_closed, bool trace)
    : keys_closed_(keys_closed),
      trace_(trace),
      machine_(config, this),
      stack_([this] { run_program(); }),
      frame_rgba_(std::size_t{platform::kScreenWidth} * platform::kScreenHeight * 4, 0),
      beeper_(config.timer_clock) {
  for (std::size_t alpha = 3; alpha < frame_rgba_.size(); alpha += 4) frame_rgba_[alpha] = 255;
}

RunSession::~RunSession() {
  // A run left in the middle ends as the host's end request ends it, so that the
  // program's stack unwinds before the machine goes.
  // (In the web build the page has done that itself: there advance cannot resume.)
  if (stack_.started() && !stack_.finished()) {
    request_end();
    while (advance(platform::kNever) == ProgramStack::Step::kSuspended) {
    }
  }
}

void RunSession::run_program() {
  try {
    exit_code_ = lifetime::run_program(machine_, animation::run_test_module);
  } catch (const platform::HostEndRequest&) {
    exit_code_ = 0;  // ended before the program had started its own way out
  } catch (...) {
    exit_code_ = kExitRunFault;
  }
}

ProgramStack::Step RunSession::advance(platform::Cycles until) {
  if (!stack_.started() && keys_closed_) machine_.keyboard().close_input();
  suspend_at_ = until;
  return stack_.resume();
}

void RunSession::request_end() {
  machine_.request_end();
}

bool RunSession::wants_frame(platform::Cycles now) {
  return now >= suspend_at_;
}

void RunSession::on_frame(const platform::Frame& frame, platform::Cycles now) {
  frame_number_ = machine_.display().refresh_count();
  if (now >= suspend_at_) {
    show(frame);
    stack_.suspend();
  }
}

void RunSession::show(const platform::Frame& frame) {
  if (picture_changes_ > 0 && frame.pixels == last_picture_.pixels &&
      frame.palette == last_picture_.palette) {
    return;
  }
  last_picture_.pixels = frame.pixels;
  last_picture_.palette = frame.palette;
  ++picture_changes_;
  std::uint8_t* out = frame_rgba_.data();
  for (const std::uint8_t index : frame.pixels) {
    const platform::Rgb& colour = frame.palette[index];
    out[0] = colour.r;
    out[1] = colour.g;
    out[2] = colour.b;
    out += 4;
  }
}

const std::vector<std::int16_t>& RunSession::take_samples() {
  samples_.clear();
  beeper_.render_until(machine_.now(), samples_);
  return samples_;
}

const std::string& RunSession::take_trace() {
  trace_taken_.swap(trace_lines_);
  trace_lines_.clear();
  return trace_taken_;
}

void RunSession::on_trace(const platform::TraceEvent& event) {
  append_trace_line(trace_lines_, event);
  trace_lines_ += '\n';
}

}  // namespace drops::api
