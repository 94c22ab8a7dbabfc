// SPDX-License-Identifier: MIT
// Loading a shared library and finding its symbols (dlopen; LoadLibraryExW on Windows).
#pragma once

#include <filesystem>
#include <string>

namespace drops::host::system {

#ifdef _WIN32
// Windows looks for a library's own libraries in many places (the current folder, PATH):
// the program's modules are taken from its own folder alone, where their libraries are.
inline constexpr bool kLibrariesBesideProgramOnly = true;
#else
inline constexpr bool kLibrariesBesideProgramOnly = false;
#endif

// The folder of the running program; empty when it cannot be found.
std::filesystem::path executable_folder();

// The library at `path`, loaded (its own libraries looked for beside it on Windows);
// nullptr with `error` saying why.
void* load_library(const std::filesystem::path& path, std::string& error);

// The address of `symbol` in a loaded library, or nullptr.
void* library_symbol(void* library, const char* symbol);

}  // namespace drops::host::system
