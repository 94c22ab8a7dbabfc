// SPDX-License-Identifier: MIT
#include "host/outputs/modules.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "host/system/language.h"
#include "host/system/library.h"

#ifndef DROPS_MODULE_FOLDER
#define DROPS_MODULE_FOLDER "../lib/drops"
#endif

namespace drops::host {

namespace {

// Where a module may be: beside the executable, then in the installed library folder
// (DROPS_MODULE_FOLDER, relative to the executable's); on Windows beside it alone.
std::vector<std::filesystem::path> candidates(std::string_view file) {
  const std::filesystem::path folder = system::executable_folder();
  if (folder.empty()) return {};
  if (system::kLibrariesBesideProgramOnly) return {folder / file};
  return {folder / file, (folder / DROPS_MODULE_FOLDER / file).lexically_normal()};
}

}  // namespace

void* module_symbol(std::string_view file, const char* symbol, std::string& error) {
  static std::mutex guard;
  static std::map<std::string, void*, std::less<>> loaded;
  const std::lock_guard lock(guard);
  auto found = loaded.find(file);
  if (found == loaded.end()) {
    void* handle = nullptr;
    std::string why = tr("not found beside the program nor in its library folder");
    for (const std::filesystem::path& path : candidates(file)) {
      std::error_code missing;
      if (!std::filesystem::exists(path, missing)) continue;
      handle = system::load_library(path, why);
      if (handle) break;
    }
    if (!handle) {
      error = fmt::format("{}: {}", file, why);
      return nullptr;
    }
    found = loaded.emplace(std::string(file), handle).first;
  }
  void* address = system::library_symbol(found->second, symbol);
  if (!address) error = tr_format("{}: no {}", file, symbol);
  return address;
}

}  // namespace drops::host
