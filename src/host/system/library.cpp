// SPDX-License-Identifier: MIT
#include "host/system/library.h"

#include <dlfcn.h>

namespace drops::host::system {

std::filesystem::path executable_folder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

void* load_library(const std::filesystem::path& path, std::string& error) {
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* message = ::dlerror();
    error = message ? message : "it could not be loaded";
  }
  return handle;
}

void* library_symbol(void* library, const char* symbol) {
  ::dlerror();
  return ::dlsym(library, symbol);
}

}  // namespace drops::host::system
