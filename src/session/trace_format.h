// SPDX-License-Identifier: MIT
// The event trace's lines as JSON: "t" (virtual microseconds) and "ev" first, then the
// event's fields in their order. Every front end (the trace file, the browser's build)
// writes its lines with this code, so that their traces are byte for byte the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/trace.h"

namespace drops::session {

// One event as its line, without the line end.
std::string format_trace_line(const machine::TraceEvent& event);
// The same, appended to `out`.
void append_trace_line(std::string& out, const machine::TraceEvent& event);
// For a caller with a buffer of its own: the most bytes the line can take, and the line
// written at `at` (without a line end); returns where it ends.
std::size_t trace_line_bound(const machine::TraceEvent& event);
char* write_trace_line(char* at, const machine::TraceEvent& event);

// The shortest decimal form that reads back as the same single-precision value, as
// std::to_chars writes it (fixed or exponent form, whichever is shorter; fixed on a tie).
// Values JSON cannot hold are strings: "nan", "inf", "-inf".
std::string format_real32(std::uint32_t bits);

// The same form made with integer arithmetic of its own, for standard libraries without a
// floating-point std::to_chars; format_real32 uses it there.
std::string format_real32_portable(std::uint32_t bits);

}  // namespace drops::session
