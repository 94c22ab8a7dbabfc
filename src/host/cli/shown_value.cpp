#include "host/cli/shown_value.h"

#include <fmt/format.h>

namespace drops::host {

namespace {

bool is_control(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

void append_escaped(std::string& out, std::string_view text, bool keep_newlines) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_control(byte) && !(keep_newlines && c == '\n')) {
      out += fmt::format("\\x{:02X}", byte);
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string shown_value(std::string_view text) {
  bool cut = false;
  if (text.size() > kMostShownBytes) {
    std::size_t end = kMostShownBytes;
    // Not inside a UTF-8 character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text = text.substr(0, end);
    cut = true;
  }
  std::string out = "\"";
  append_escaped(out, text, false);
  out += cut ? "\"..." : "\"";
  return out;
}

std::string without_control_characters(std::string_view message) {
  std::string out;
  append_escaped(out, message, true);
  return out;
}

}  // namespace drops::host
