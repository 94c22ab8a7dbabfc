#include "api/run_session.h"

#include <array>
#include <bit>
#include <cstring>

#include "animation/test_module.h"
#include "api/trace_format.h"
#include "lifetime/program.h"

namespace drops::api {

// Opaque black is 0xFF000000 only with the alpha byte last in memory.
static_assert(std::endian::native == std::endian::little, "RGBA pixels are stored little-endian");

RunSession::RunSession(const platform::MachineConfig& config, bool keys_closed, bool trace)
    : keys_closed_(keys_closed),
      trace_(trace),
      machine_(config, this),
      stack_([this] { run_program(); }),
      frame_rgba_(std::size_t{platform::kScreenWidth} * platform::kScreenHeight, 0xFF000000u),
      beeper_(config.timer_clock) {}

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
  // Each colour as its four bytes R, G, B, 255 in memory order, one 32-bit store a pixel.
  std::array<std::uint32_t, platform::kFrameColours> rgba{};
  for (std::size_t index = 0; index < rgba.size(); ++index) {
    const platform::Rgb& colour = frame.palette[index];
    const std::uint8_t bytes[4] = {colour.r, colour.g, colour.b, 255};
    std::memcpy(&rgba[index], bytes, sizeof bytes);
  }
  // Only the rows that differ from the last picture are converted (a falling drop or a
  // clear changes a band of the screen); all of them when the colours change. Only rows
  // the frame says changed since the last picture can differ.
  const bool every_row = picture_changes_ == 0 || frame.palette != last_picture_.palette;
  const platform::FrameRows rows = every_row
                                       ? platform::FrameRows{}.set()
                                       : frame.rows_changed_since(last_picture_.changes.stamp);
  last_picture_.changes = frame.changes;
  bool changed = false;
  constexpr std::size_t kWidth = platform::kScreenWidth;
  for (std::size_t row = 0; row < platform::kScreenHeight; ++row) {
    if (!rows[row]) continue;
    const std::uint8_t* in = frame.pixels.data() + row * kWidth;
    std::uint8_t* last = last_picture_.pixels.data() + row * kWidth;
    if (!every_row && std::memcmp(in, last, kWidth) == 0) continue;
    changed = true;
    std::memcpy(last, in, kWidth);
    std::uint32_t* out = frame_rgba_.data() + row * kWidth;
    for (std::size_t x = 0; x < kWidth; ++x) out[x] = rgba[in[x]];
  }
  last_picture_.palette = frame.palette;
  if (changed) ++picture_changes_;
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
