// SPDX-License-Identifier: MIT
#include "host/outputs/trace_writer.h"

namespace drops::host {

void TraceWriter::write(const machine::TraceEvent& event) {
  line_.clear();
  session::append_trace_line(line_, event);
  line_ += '\n';
  file_.write(line_);
}

}  // namespace drops::host
