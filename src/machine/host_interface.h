// SPDX-License-Identifier: MIT
// What the emulated machine tells its host front end, and what it asks of it. Every hook
// does nothing by default; the window and headless front ends override what they use.
#pragma once

#include <cstdint>
#include <span>

#include "machine/clock.h"
#include "machine/frame.h"
#include "machine/trace.h"

namespace drops::machine {

class Machine;

// A change of the beeper: on/off (system port C bit 3) or the pitch (timer counter 1).
struct BeeperChange {
  Cycles time = 0;
  bool on = false;
  std::uint16_t divisor = 0;  // counter 1's count; the pitch is timer clock / divisor
};

// What the run reaches that a player seeks to: the start of an animation cycle, the landing
// of a drop (its tone).
enum class RunEvent { kCycle, kLanding };

class HostInterface {
 public:
  virtual ~HostInterface() = default;

  // At every vertical refresh, before the frame is composed. Pacing, input and the
  // host's own deadlines belong here.
  virtual void on_refresh(Machine& /*machine*/) {}
  // Whether the frame of this refresh should be composed and handed to on_frame.
  virtual bool wants_frame(Cycles /*now*/) { return false; }
  virtual void on_frame(const Frame& /*frame*/, Cycles /*now*/) {}
  // At the end of every vertical refresh, once its frame has been handed over. A host that
  // stops the program here asks the clock for it (Clock::request_stop).
  virtual void after_refresh(Machine& /*machine*/) {}
  // At a deadline the host set with Machine::set_host_deadline.
  virtual void on_deadline(Machine& /*machine*/) {}

  virtual void on_beeper(const BeeperChange& /*change*/) {}
  // Bytes the emulated MS-DOS console writes (Shift-JIS).
  virtual void on_console_output(std::span<const std::uint8_t> /*bytes*/) {}
  // Standard input when it is redirected: one byte, or false at the end of the input.
  virtual bool read_stdin_byte(std::uint8_t& /*byte*/) { return false; }
  // Standard output when it is redirected (the console's bytes go here instead).
  virtual void write_stdout(std::span<const std::uint8_t> /*bytes*/) {}

  // At each RunEvent, traced or not.
  virtual void on_run_event(RunEvent /*event*/, Cycles /*now*/) {}

  virtual bool tracing() const { return false; }
  virtual void on_trace(const TraceEvent& /*event*/) {}
};

}  // namespace drops::machine
