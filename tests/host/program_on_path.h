// SPDX-License-Identifier: MIT
// Finding a program on the PATH: the tests find ffmpeg and ffprobe with it (the program
// itself runs none).
#pragma once

#include <string>
#include <string_view>

namespace drops::host {

// The executable file `name` in the first folder of `path_list` (a PATH value) that has
// one, or "" when none does.
std::string find_program_on_path(std::string_view name, std::string_view path_list);

}  // namespace drops::host
