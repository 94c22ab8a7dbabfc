// SPDX-License-Identifier: MIT
#include "host/system/paths.h"

#include "host/system/wide.h"

namespace drops::host::system {

std::filesystem::path path_from_utf8(std::string_view utf8) {
  return std::filesystem::path(to_wide(utf8));
}

std::string path_to_utf8(const std::filesystem::path& path) {
  return to_utf8(path.native());
}

}  // namespace drops::host::system
