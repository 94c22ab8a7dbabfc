// SPDX-License-Identifier: MIT
// How the output files' messages name what they are about, the same on every system: a
// path is outside text, which may hold anything but a NUL, shown by the one rule for such
// text; "-" is standard output.
#pragma once

#include <cstring>
#include <string>

#include <fmt/format.h>

#include "host/system/language.h"
#include "host/terminal/shown_text.h"

namespace drops::host {

inline std::string shown_output_path(const std::string& path) {
  return path == "-" ? std::string(tr("standard output")) : shown_text(path);
}

// "PATH: the system's words for `error_number`"
inline std::string output_error(const std::string& path, int error_number) {
  return fmt::format("{}: {}", shown_output_path(path), error_text(error_number));
}

}  // namespace drops::host
