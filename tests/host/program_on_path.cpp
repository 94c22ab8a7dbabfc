// SPDX-License-Identifier: MIT
#include "host/program_on_path.h"

#include <sys/stat.h>
#include <unistd.h>

namespace drops::host {

namespace {

bool executable_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string find_program_on_path(std::string_view name, std::string_view path_list) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t colon = path_list.find(':', from);
    std::string folder(
        path_list.substr(from, colon == std::string_view::npos ? colon : colon - from));
    if (folder.empty()) folder.push_back('.');  // an empty entry is the current folder
    const std::string candidate = folder + "/" + std::string(name);
    if (executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return {};
    from = colon + 1;
  }
}

}  // namespace drops::host
