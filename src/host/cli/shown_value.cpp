// SPDX-License-Identifier: MIT
#include "host/cli/shown_value.h"

#include "host/terminal/shown_text.h"

namespace drops::host {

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
  out += shown_text(text);
  out += cut ? "\"..." : "\"";
  return out;
}

std::string without_control_characters(std::string_view message) {
  return shown_text(message, /*keep_newlines=*/true);
}

}  // namespace drops::host
