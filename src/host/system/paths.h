// SPDX-License-Identifier: MIT
// Paths as the host's file functions take them: the program keeps paths in UTF-8, which
// POSIX takes as they are and Windows as UTF-16.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace drops::host::system {

std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace drops::host::system
