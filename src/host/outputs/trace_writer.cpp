#include "host/outputs/trace_writer.h"

#include <bit>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace drops::host {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += fmt::format("\\u{:04x}", byte);
        } else {
          out += c;  // UTF-8 passes through as it is
        }
    }
  }
  out += '"';
}

void append_hex_string(std::string& out, std::string_view bytes) {
  out += '"';
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 15];
  }
  out += '"';
}

struct ValueWriter {
  std::string& out;
  void operator()(std::int64_t value) const {
    fmt::format_to(std::back_inserter(out), "{}", value);
  }
  void operator()(platform::TraceReal32 value) const { out += format_real32(value.bits); }
  void operator()(const std::string& value) const { append_json_string(out, value); }
  void operator()(const platform::TraceHex& value) const { append_hex_string(out, value.bytes); }
};

}  // namespace

std::string format_real32(std::uint32_t bits) {
  const float value = std::bit_cast<float>(bits);
  // JSON has no infinities or NaNs; a value that is not finite is written as a string.
  if (std::isnan(value)) return "\"nan\"";
  if (std::isinf(value)) return value > 0 ? "\"inf\"" : "\"-inf\"";
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

std::string format_trace_line(const platform::TraceEvent& event) {
  std::string line;
  fmt::format_to(std::back_inserter(line), "{{\"t\":{},\"ev\":", event.time_us);
  append_json_string(line, event.event);
  for (const platform::TraceField& field : event.fields) {
    line += ',';
    append_json_string(line, field.name);
    line += ':';
    std::visit(ValueWriter{line}, field.value);
  }
  line += '}';
  return line;
}

void TraceWriter::write(const platform::TraceEvent& event) {
  line_ = format_trace_line(event);
  line_ += '\n';
  file_.write(line_);
}

}  // namespace drops::host
