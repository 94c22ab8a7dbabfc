// SPDX-License-Identifier: MIT
// Events the program reports for the trace; the host decides whether and how to write them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <variant>

namespace drops::machine {

struct TraceReal32 {  // a single-precision value, written so that it reads back the same
  std::uint32_t bits;
};
struct TraceHex {  // bytes written as a hexadecimal string
  std::string_view bytes;
};

// A field borrows its name and text, as an event borrows its fields: all of them are valid
// for the call that reports the event only. A field then has nothing to destroy, which
// keeps reporting an event cheap.
struct TraceField {
  std::string_view name;
  std::variant<std::int64_t, TraceReal32, std::string_view, TraceHex> value;
};

struct TraceEvent {
  std::uint64_t time_us;
  std::string_view event;
  std::initializer_list<TraceField> fields;
};

}  // namespace drops::machine
