// SPDX-License-Identifier: MIT
#include "host/system/streams.h"

#include <windows.h>
// After windows.h, which it needs:
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "host/system/language.h"
#include "host/system/wide.h"

namespace drops::host::system {

namespace {

constexpr UINT kShiftJisCodePage = 932;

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

// The code page that text redirected from a console program is read in: the console's,
// or the system's when the program has no console.
UINT redirected_code_page() {
  const UINT code_page = GetConsoleOutputCP();
  return code_page != 0 ? code_page : GetACP();
}

bool is_ascii(std::string_view text) {
  return std::ranges::none_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Said once on standard error: the redirected text is UTF-8, not the code page it is read in.
void note_utf8_instead_of(UINT code_page) {
  static std::atomic<bool> noted{false};
  if (noted.exchange(true)) return;
  write_text(2, tr_format("drops: code page {} has no Japanese, so the redirected text is "
                          "written in UTF-8 (--console-encoding utf-8 chooses it without this "
                          "note)",
                          code_page) +
                    "\n");
}

// An escape sequence that changes nothing where it is understood (it shows the cursor,
// which a console shows anyway): a console that instead draws its characters moves the
// cursor.
constexpr wchar_t kHarmlessSequence[] = L"\x1b[?25h";

// Whether the console on `handle`, which says it processes escape sequences, acts on them:
// the probe's characters, where the console drew them, are wiped out again.
bool acts_on_escapes(HANDLE handle) {
  CONSOLE_SCREEN_BUFFER_INFO before{};
  CONSOLE_SCREEN_BUFFER_INFO after{};
  DWORD written = 0;
  if (!GetConsoleScreenBufferInfo(handle, &before) ||
      !WriteConsoleW(handle, kHarmlessSequence, std::size(kHarmlessSequence) - 1, &written,
                     nullptr) ||
      !GetConsoleScreenBufferInfo(handle, &after)) {
    return false;
  }
  const COORD from = before.dwCursorPosition;
  const COORD to = after.dwCursorPosition;
  if (from.X == to.X && from.Y == to.Y) return true;
  const long cells = (static_cast<long>(to.Y) - from.Y) * after.dwSize.X + (to.X - from.X);
  if (cells > 0) {
    FillConsoleOutputCharacterW(handle, L' ', static_cast<DWORD>(cells), from, &written);
  }
  SetConsoleCursorPosition(handle, from);
  return false;
}

}  // namespace

bool terminal_takes_escapes(int fd) {
  const HANDLE handle = handle_of(fd);
  DWORD mode = 0;
  // A console before Windows 10 1511 refuses the mode (open_closed_standard_streams asked
  // for it); Wine's console window keeps it and still draws the sequences as text.
  if (!GetConsoleMode(handle, &mode) || !(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    return false;
  }
  return acts_on_escapes(handle);
}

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

int write_text(int fd, std::string_view utf8, RedirectedText redirected) {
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
  // when it has none), as other console programs write, where that holds Japanese. ASCII
  // is the same bytes in every one of them.
  if (redirected == RedirectedText::kUtf8 || is_ascii(utf8)) return write_handle(handle, utf8);
  const UINT code_page = redirected_code_page();
  if (code_page == CP_UTF8) return write_handle(handle, utf8);
  if (code_page != kShiftJisCodePage) {
    note_utf8_instead_of(code_page);
    return write_handle(handle, utf8);
  }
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
