#include "host/outputs/trace_writer.h"

namespace drops::host {

void TraceWriter::write(const platform::TraceEvent& event) {
  line_.clear();
  api::append_trace_line(line_, event);
  line_ += '\n';
  file_.write(line_);
}

}  // namespace drops::host
