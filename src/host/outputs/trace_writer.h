// The event trace as JSON Lines: one event a line, "t" (virtual microseconds) and "ev"
// first, then the event's fields in their order.
#pragma once

#include <string>

#include "host/outputs/atomic_file.h"
#include "platform/trace.h"

namespace drops::host {

// One event as its line, without the line end.
std::string format_trace_line(const platform::TraceEvent& event);

// The shortest decimal form that reads back as the same single-precision value.
std::string format_real32(std::uint32_t bits);

class TraceWriter {
 public:
  // False with `error` when the file cannot be started.
  bool open(const std::string& path, std::string& error) { return file_.open(path, error); }
  void write(const platform::TraceEvent& event);
  // Puts the whole trace in place. False with `error`; nothing is left then.
  bool finish(std::string& error) { return file_.commit(error); }

 private:
  AtomicFile file_;
  std::string line_;
};

}  // namespace drops::host
