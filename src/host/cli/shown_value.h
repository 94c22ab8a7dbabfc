// A value from the command line as a message shows it: in quotes, its control characters
// (escape sequences, newlines) written as \xHH so that they cannot act on the terminal,
// and cut after a length that fits a line.
#pragma once

#include <string>
#include <string_view>

namespace drops::host {

// The most bytes of a value a message shows; a longer one ends in "...".
inline constexpr std::size_t kMostShownBytes = 160;

std::string shown_value(std::string_view text);

// `message` with every control character but the newline written as \xHH.
std::string without_control_characters(std::string_view message);

}  // namespace drops::host
