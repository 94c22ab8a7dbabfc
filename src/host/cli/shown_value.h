// SPDX-License-Identifier: MIT
// A value from the command line as a message shows it: in quotes, shown as all outside
// text is (host/terminal/shown_text.h: control characters, newlines and invalid UTF-8 as
// \xHH), and cut after a length that fits a line.
#pragma once

#include <string>
#include <string_view>

namespace drops::host {

// The most bytes of a value a message shows; a longer one ends in "...".
inline constexpr std::size_t kMostShownBytes = 160;

std::string shown_value(std::string_view text);

// `message` shown as outside text is, its newlines kept.
std::string without_control_characters(std::string_view message);

}  // namespace drops::host
