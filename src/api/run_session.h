// One run of the program on its own machine, driven step by step by a front end through
// the C API: the machine's host hooks collect what the front end takes (the frame of the
// refresh it stops at, the beeper's changes, the trace), and the program's stack is left
// at the first refresh at or after the virtual time asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/beeper_renderer.h"
#include "api/program_stack.h"
#include "platform/host_interface.h"
#include "platform/machine.h"

namespace drops::api {

class RunSession final : public platform::HostInterface {
 public:
  // An exit code for a fault of the run itself (a bug), not the program's own.
  static constexpr int kExitRunFault = 1;

  explicit RunSession(const platform::MachineConfig& config, bool keys_closed, bool trace);
  ~RunSession() override;

  platform::Machine& machine() { return machine_; }
  const platform::Machine& machine() const { return machine_; }

  // Runs the program until the first refresh at or after `until` or its end.
  ProgramStack::Step advance(platform::Cycles until);
  void request_end();
  bool ended() const { return stack_.finished(); }
  int exit_code() const { return exit_code_; }

  // The refresh the run was last suspended at: its picture and number, and how many
  // different pictures the stops have shown (a front end redraws only when that changes).
  // Each pixel's bytes R, G, B, 255 in memory order.
  const std::vector<std::uint32_t>& frame_rgba() const { return frame_rgba_; }
  std::uint64_t frame_number() const { return frame_number_; }
  std::uint64_t picture_changes() const { return picture_changes_; }

  // The samples due before the current virtual time, not taken before.
  const std::vector<std::int16_t>& take_samples();
  // The trace's lines written since the last call.
  const std::string& take_trace();

  bool wants_frame(platform::Cycles now) override;
  void on_frame(const platform::Frame& frame, platform::Cycles now) override;
  void on_beeper(const platform::BeeperChange& change) override { beeper_.add(change); }
  bool tracing() const override { return trace_; }
  void on_trace(const platform::TraceEvent& event) override;

 private:
  void run_program();
  // The frame as RGBA, when it differs from the last one shown.
  void show(const platform::Frame& frame);

  bool keys_closed_;
  bool trace_;
  platform::Machine machine_;
  ProgramStack stack_;
  platform::Cycles suspend_at_ = 0;  // the virtual time from which a refresh suspends the run
  int exit_code_ = kExitRunFault;
  std::vector<std::uint32_t> frame_rgba_;
  std::uint64_t frame_number_ = 0;
  std::uint64_t picture_changes_ = 0;
  platform::Frame last_picture_;  // the frame frame_rgba_ was made from
  BeeperRenderer beeper_;
  std::vector<std::int16_t> samples_;
  std::string trace_lines_;
  std::string trace_taken_;
};

}  // namespace drops::api
