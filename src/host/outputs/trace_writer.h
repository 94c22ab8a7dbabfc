// SPDX-License-Identifier: MIT
// The event trace as JSON Lines: one event a line, "t" (virtual microseconds) and "ev"
// first, then the event's fields in their order.
#pragma once

#include <string>

#include "host/outputs/atomic_file.h"
#include "machine/trace.h"
#include "session/trace_format.h"

namespace drops::host {

// The lines are those every front end writes (session/trace_format.h).
using session::format_real32;
using session::format_trace_line;

class TraceWriter {
 public:
  // False with `error` when the file cannot be started.
  bool open(const std::string& path, std::string& error) { return file_.open(path, error); }
  void write(const machine::TraceEvent& event);
  // Puts the whole trace in place. False with `error`; nothing is left then.
  bool finish(std::string& error) { return file_.commit(error); }

 private:
  AtomicFile file_;
  std::string line_;
};

}  // namespace drops::host
