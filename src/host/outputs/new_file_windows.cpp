// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cerrno>

#include "host/outputs/new_file.h"
#include "host/outputs/output_messages.h"
#include "host/system/wide.h"

namespace drops::host {

namespace {

constexpr int kMostNumbers = 1000;

}  // namespace

NewFiles take_new_files(const std::string& base, const std::vector<std::string>& extensions) {
  NewFiles taken;
  for (int number = 1; number <= kMostNumbers; ++number) {
    const std::string stem = number == 1 ? base : base + "-" + std::to_string(number);
    taken.paths.clear();
    DWORD failure = 0;
    for (const std::string& extension : extensions) {
      const std::string path = stem + extension;
      // CREATE_NEW fails on any name that exists, a link's included.
      const HANDLE handle =
          CreateFileW(system::to_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        failure = GetLastError();
        break;
      }
      CloseHandle(handle);
      taken.paths.push_back(path);
    }
    if (failure == 0) return taken;
    for (const std::string& path : taken.paths) give_back_new_file(path);
    taken.paths.clear();
    if (failure != ERROR_FILE_EXISTS && failure != ERROR_ALREADY_EXISTS) {
      taken.error =
          output_error(stem + extensions.front(), failure == ERROR_ACCESS_DENIED ? EACCES : EIO);
      return taken;
    }
  }
  taken.error = shown_output_path(base) + ": every numbered name is taken";
  return taken;
}

void give_back_new_file(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  const std::wstring name = system::to_wide(path);
  if (GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data) &&
      !(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      data.nFileSizeLow == 0 && data.nFileSizeHigh == 0) {
    DeleteFileW(name.c_str());
  }
}

}  // namespace drops::host
