#include "host/outputs/modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#ifndef DROPS_MODULE_FOLDER
#define DROPS_MODULE_FOLDER "../lib/drops"
#endif

namespace drops::host {

namespace {

std::filesystem::path executable_folder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

// Where a module may be: beside the executable, then in the installed library folder
// (DROPS_MODULE_FOLDER, relative to the executable's).
std::vector<std::filesystem::path> candidates(std::string_view file) {
  const std::filesystem::path folder = executable_folder();
  if (folder.empty()) return {};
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
    std::string why = "not found beside the program nor in its library folder";
    for (const std::filesystem::path& path : candidates(file)) {
      std::error_code missing;
      if (!std::filesystem::exists(path, missing)) continue;
      handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle) break;
      const char* message = ::dlerror();
      why = message ? message : "it could not be loaded";
    }
    if (!handle) {
      error = fmt::format("{}: {}", file, why);
      return nullptr;
    }
    found = loaded.emplace(std::string(file), handle).first;
  }
  ::dlerror();
  void* address = ::dlsym(found->second, symbol);
  if (!address) error = fmt::format("{}: no {}", file, symbol);
  return address;
}

}  // namespace drops::host
