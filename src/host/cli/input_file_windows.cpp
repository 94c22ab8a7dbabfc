// SPDX-License-Identifier: MIT
// The Windows side of reading a small input file: the path is opened once (without waiting
// and without reading, as a query), and only a regular file, or a pipe where allowed, is
// read.
#include "host/cli/input_file.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "host/cli/input_file_refusals.h"
#include "host/system/language.h"
#include "host/system/paths.h"

namespace drops::host {

namespace {

std::string cannot_read(DWORD error) {
  const int number =
      error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? EACCES : EIO;
  return tr_format("cannot be read: {}", error_text(number));
}

}  // namespace

InputFileRead read_input_file(const std::string& path, const InputFileRules& rules) {
  const std::wstring name = system::path_from_utf8(path).native();
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return input_file_refused("is a folder, not a file");
  }
  // Opening a pipe or a device never waits on Windows: what it is shows before any read.
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return input_file_refused(cannot_read(error));
  }
  std::string kind;
  const DWORD type = GetFileType(file);
  if (type == FILE_TYPE_CHAR) {
    kind = "is a device, not a file";
  } else if (type == FILE_TYPE_PIPE) {
    if (!rules.pipes_allowed) kind = "is a named pipe (FIFO), not a file";
  } else if (type != FILE_TYPE_DISK) {
    kind = "is not a regular file";
  } else {
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) &&
        static_cast<std::uint64_t>(size.QuadPart) > rules.most_bytes) {
      kind = input_file_too_large(rules.most_bytes);
    }
  }
  InputFileRead read{InputFileRead::Outcome::kRead, {}, {}};
  char buffer[65536];
  while (kind.empty()) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE) break;  // a pipe's writer is done
      kind = cannot_read(error);
    } else if (got == 0) {
      break;
    } else if (read.text.size() + got > rules.most_bytes) {
      kind = input_file_too_large(rules.most_bytes);
    } else {
      read.text.append(buffer, got);
    }
  }
  CloseHandle(file);
  if (!kind.empty()) return input_file_refused(kind);
  return read;
}

}  // namespace drops::host
