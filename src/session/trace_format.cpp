// SPDX-License-Identifier: MIT
#include "session/trace_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/bit_cast.h"

namespace drops::session {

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
          out += "\\u00";
          out += kHexDigits[byte >> 4];
          out += kHexDigits[byte & 15];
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

template <class Integer>
void append_integer(std::string& out, Integer value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

struct ValueWriter {
  std::string& out;
  void operator()(std::int64_t value) const { append_integer(out, value); }
  void operator()(machine::TraceReal32 value) const { out += format_real32(value.bits); }
  void operator()(const std::string& value) const { append_json_string(out, value); }
  void operator()(const machine::TraceHex& value) const { append_hex_string(out, value.bytes); }
};

// A value JSON has no number for, as a string; nothing for a finite value.
const char* non_finite_form(float value) {
  if (std::isnan(value)) return "\"nan\"";
  if (std::isinf(value)) return value > 0 ? "\"inf\"" : "\"-inf\"";
  return nullptr;
}

}  // namespace

std::string format_real32_portable(std::uint32_t bits) {
  const float value = drops::bit_cast<float>(bits);
  if (const char* form = non_finite_form(value)) return form;
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  // The fewest significant digits that read back as the value: printf rounds correctly,
  // so the first precision whose digits read back gives the digits the shortest form has.
  char scientific[32];
  int digits = 1;
  for (; digits <= 9; ++digits) {
    std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, static_cast<double>(value));
    if (std::strtof(scientific, nullptr) == value) break;
  }
  // "d.ddde+XX" to the decimal exponent of the first digit.
  const char* exponent_mark = std::strchr(scientific, 'e');
  const int exponent = std::atoi(exponent_mark + 1);
  // The fixed form with the same digits: the exact integer when the digits end before the
  // point (printf's %f never writes zeros in place of digits), else as many decimals as
  // the last digit needs.
  const int decimals = digits - 1 - exponent > 0 ? digits - 1 - exponent : 0;
  char fixed[64];
  std::snprintf(fixed, sizeof fixed, "%.*f", decimals, static_cast<double>(value));
  return std::strlen(fixed) <= std::strlen(scientific) ? fixed : scientific;
}

std::string format_real32(std::uint32_t bits) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  const float value = drops::bit_cast<float>(bits);
  if (const char* form = non_finite_form(value)) return form;
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
#else
  return format_real32_portable(bits);
#endif
}

void append_trace_line(std::string& out, const machine::TraceEvent& event) {
  out += "{\"t\":";
  append_integer(out, event.time_us);
  out += ",\"ev\":";
  append_json_string(out, event.event);
  for (const machine::TraceField& field : event.fields) {
    out += ',';
    append_json_string(out, field.name);
    out += ':';
    std::visit(ValueWriter{out}, field.value);
  }
  out += '}';
}

std::string format_trace_line(const machine::TraceEvent& event) {
  std::string line;
  append_trace_line(line, event);
  return line;
}

}  // namespace drops::session
