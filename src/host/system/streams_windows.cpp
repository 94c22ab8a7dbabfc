// SPDX-License-Identifier: MIT
#include "host/system/streams.h"

#include <windows.h>
// After windows.h, which it needs:
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "host/system/wide.h"

namespace drops::host::system {

namespace {

HANDLE handle_of(int fd) {
  const intptr_t handle = _get_osfhandle(fd);
  return handle == -1 || handle == -2 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

int error_number(DWORD error) {
  switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    default:
      return EIO;
  }
}

int write_handle(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
      return error_number(GetLastError());
    }
    if (written == 0) return EIO;
    bytes.remove_prefix(written);
  }
  return 0;
}

}  // namespace

StreamKind stream_kind(int fd) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return StreamKind::kClosed;
  switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR:
      return is_console(handle) ? StreamKind::kTerminal : StreamKind::kDevice;
    case FILE_TYPE_PIPE:
      return StreamKind::kPipe;
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION information{};
      if (GetFileInformationByHandle(handle, &information) &&
          (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return StreamKind::kFolder;
      }
      return StreamKind::kFile;
    }
    default:
      return GetLastError() == NO_ERROR ? StreamKind::kOther : StreamKind::kClosed;
  }
}

int terminal_columns(int fd) {
  CONSOLE_SCREEN_BUFFER_INFO information{};
  if (!GetConsoleScreenBufferInfo(handle_of(fd), &information)) return 0;
  return information.srWindow.Right - information.srWindow.Left + 1;
}

void open_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (handle_of(fd) == INVALID_HANDLE_VALUE) {
      // A program started without a console (or with a stream closed) has no descriptor
      // there: the null device takes its place.
      std::FILE* stream = fd == 0 ? stdin : fd == 1 ? stdout : stderr;
      if (!std::freopen(kNullDevice, fd == 0 ? "rb" : "wb", stream)) continue;
      if (_fileno(stream) != fd) {
        const int opened = _open(kNullDevice, fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (opened >= 0) {
          _dup2(opened, fd);
          _close(opened);
        }
      }
    }
    _setmode(fd, _O_BINARY);
    // A console draws the escape sequences that the progress line ends with.
    const HANDLE handle = handle_of(fd);
    DWORD mode = 0;
    if (fd > 0 && is_console(handle) && GetConsoleMode(handle, &mode)) {
      SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
  }
}

int write_all(int fd, std::string_view bytes) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  return write_handle(handle, bytes);
}

int write_text(int fd, std::string_view utf8) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  if (utf8.empty()) return 0;
  std::wstring wide = to_wide(utf8);
  if (is_console(handle)) {
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
      if (!WriteConsoleW(handle, rest.data(), chunk, &written, nullptr)) {
        return error_number(GetLastError());
      }
      if (written == 0) return EIO;
      rest.remove_prefix(written);
    }
    return 0;
  }
  // Redirected: in the code page of the console the program runs in (the system's own
  // when it has none), as other console programs write.
  UINT code_page = GetConsoleOutputCP();
  if (code_page == 0) code_page = GetACP();
  if (code_page == CP_UTF8) return write_handle(handle, utf8);
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(code_page, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(code_page, 0, wide.data(), size, bytes.data(), length, nullptr, nullptr);
  return write_handle(handle, bytes);
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(to_utf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

std::optional<std::string> environment_variable(const char* name) {
  const std::wstring wide_name = to_wide(name);
  const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (length == 0) return std::nullopt;
  std::wstring value(length, L'\0');
  const DWORD written = GetEnvironmentVariableW(wide_name.c_str(), value.data(), length);
  value.resize(written);
  return to_utf8(value);
}

}  // namespace drops::host::system
