// SPDX-License-Identifier: MIT
#include "session/run_future.h"

#include <exception>

#include "machine/host_interface.h"
#include "machine/machine.h"
#include "program/animation/test_module.h"
#include "program/lifetime/program.h"

namespace drops::session {

namespace {

// What the unseen run tells: its events, and the input it read.
class FutureHost final : public machine::HostInterface {
 public:
  FutureHost(RunFuture& future, const std::vector<std::uint8_t>& stdin_bytes)
      : future_(future), stdin_bytes_(stdin_bytes) {}

  void on_run_event(machine::RunEvent event, machine::Cycles now) override {
    std::vector<machine::Cycles>& times =
        event == machine::RunEvent::kLanding ? future_.landings : future_.cycle_starts;
    if (times.empty() || times.back() < now || event == machine::RunEvent::kLanding) {
      times.push_back(now);
    }
  }
  void on_deadline(machine::Machine& machine) override { machine.request_end(); }
  bool read_stdin_byte(std::uint8_t& byte) override {
    if (read_ == stdin_bytes_.size()) return false;
    byte = stdin_bytes_[read_++];
    return true;
  }

 private:
  RunFuture& future_;
  const std::vector<std::uint8_t>& stdin_bytes_;
  std::size_t read_ = 0;
};

}  // namespace

RunFuture foresee_run(const FutureInputs& inputs) {
  RunFuture future;
  FutureHost host(future, inputs.stdin_bytes);
  machine::Machine machine(inputs.machine, &host);
  for (const ScheduledKey& key : inputs.keys) machine.keyboard().schedule(key.at, key.stroke);
  machine.keyboard().close_input();
  if (inputs.end_at) machine.set_host_deadline(*inputs.end_at);
  try {
    lifetime::run_program(machine, animation::run_test_module);
  } catch (const std::exception&) {
    // The end of an end requested, or a fault the run itself will meet and say.
  }
  future.end = machine.now();
  return future;
}

}  // namespace drops::session
