// SPDX-License-Identifier: MIT
#include "host/system/terminal_input.h"

#include <io.h>
#include <windows.h>

#include <array>
#include <string_view>

#include "host/system/wide.h"

namespace drops::host::system {

namespace {

HANDLE g_console = INVALID_HANDLE_VALUE;
DWORD g_saved_mode = 0;
bool g_saved = false;

HANDLE console_of(int fd) {
  const intptr_t handle = _get_osfhandle(fd);
  if (handle == -1 || handle == -2) return INVALID_HANDLE_VALUE;
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) ? reinterpret_cast<HANDLE>(handle)
                                                                 : INVALID_HANDLE_VALUE;
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
int modifier_parameter(DWORD state) {
  int bits = 0;
  if (state & SHIFT_PRESSED) bits |= 1;
  if (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) bits |= 2;
  if (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) bits |= 4;
  return bits + 1;
}

// "ESC [ number ~" or "ESC [ 1 ; m letter" with the modifiers where any is held.
std::string tilde_key(int number, int modifier) {
  if (modifier == 1) return "\x1b[" + std::to_string(number) + "~";
  return "\x1b[" + std::to_string(number) + ";" + std::to_string(modifier) + "~";
}
std::string letter_key(char letter, int modifier, bool three = false) {
  if (modifier == 1) return std::string(three ? "\x1bO" : "\x1b[") + letter;
  return "\x1b[1;" + std::to_string(modifier) + letter;
}

// The bytes an xterm sends for a key, or nothing for a key it sends none for.
std::string key_bytes(const KEY_EVENT_RECORD& key, wchar_t& high_surrogate) {
  const int modifier = modifier_parameter(key.dwControlKeyState);
  switch (key.wVirtualKeyCode) {
    case VK_UP:
      return letter_key('A', modifier);
    case VK_DOWN:
      return letter_key('B', modifier);
    case VK_RIGHT:
      return letter_key('C', modifier);
    case VK_LEFT:
      return letter_key('D', modifier);
    case VK_HOME:
      return letter_key('H', modifier);
    case VK_END:
      return letter_key('F', modifier);
    case VK_INSERT:
      return tilde_key(2, modifier);
    case VK_DELETE:
      return tilde_key(3, modifier);
    case VK_PRIOR:
      return tilde_key(5, modifier);
    case VK_NEXT:
      return tilde_key(6, modifier);
    case VK_F1:
      return letter_key('P', modifier, true);
    case VK_F2:
      return letter_key('Q', modifier, true);
    case VK_F3:
      return letter_key('R', modifier, true);
    case VK_F4:
      return letter_key('S', modifier, true);
    case VK_F5:
      return tilde_key(15, modifier);
    case VK_F6:
      return tilde_key(17, modifier);
    case VK_F7:
      return tilde_key(18, modifier);
    case VK_F8:
      return tilde_key(19, modifier);
    case VK_F9:
      return tilde_key(20, modifier);
    case VK_F10:
      return tilde_key(21, modifier);
    case VK_F11:
      return tilde_key(23, modifier);
    case VK_F12:
      return tilde_key(24, modifier);
    default:
      break;
  }
  const wchar_t character = key.uChar.UnicodeChar;
  if (character == 0) return {};
  if (character >= 0xD800 && character <= 0xDBFF) {
    high_surrogate = character;
    return {};
  }
  std::wstring text;
  if (character >= 0xDC00 && character <= 0xDFFF) {
    if (high_surrogate == 0) return {};
    text = {high_surrogate, character};
  } else {
    text = {character};
  }
  high_surrogate = 0;
  // Alt comes as an Esc in front, as a terminal sends it (Ctrl with Alt is AltGr: a
  // character of its own).
  const DWORD state = key.dwControlKeyState;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) &&
                   !(state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED));
  std::string bytes = alt ? "\x1b" : "";
  bytes += to_utf8(text);
  return bytes;
}

wchar_t g_high_surrogate = 0;

}  // namespace

bool enter_raw_mode(int fd) {
  const HANDLE console = console_of(fd);
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) return false;
  // Key events one by one, unechoed; Ctrl+C stays the console's own (the end request).
  DWORD raw = mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                         ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT);
  raw |= ENABLE_PROCESSED_INPUT;
  if (!SetConsoleMode(console, raw)) return false;
  g_console = console;
  g_saved_mode = mode;
  g_saved = true;
  return true;
}

void leave_raw_mode() noexcept {
  if (g_saved) SetConsoleMode(g_console, g_saved_mode);
}

TerminalRead read_terminal(int fd, std::string& bytes) {
  bytes.clear();
  const HANDLE console = console_of(fd);
  if (console == INVALID_HANDLE_VALUE) return TerminalRead::kEnded;
  DWORD waiting = 0;
  if (!GetNumberOfConsoleInputEvents(console, &waiting)) return TerminalRead::kEnded;
  if (waiting == 0) return TerminalRead::kNothing;
  std::array<INPUT_RECORD, 64> records;
  DWORD count = 0;
  if (!ReadConsoleInputW(console, records.data(), static_cast<DWORD>(records.size()), &count)) {
    return TerminalRead::kEnded;
  }
  for (DWORD i = 0; i < count; ++i) {
    if (records[i].EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
    if (!key.bKeyDown) continue;
    const std::string one = key_bytes(key, g_high_surrogate);
    for (WORD repeat = 0; repeat < std::max<WORD>(key.wRepeatCount, 1); ++repeat) bytes += one;
  }
  // Events that were no key (focus, size, key releases) leave nothing: still a batch read.
  return TerminalRead::kBytes;
}

void wait_for_terminal(int fd, int milliseconds) {
  const HANDLE console = console_of(fd);
  if (console != INVALID_HANDLE_VALUE) {
    WaitForSingleObject(console, static_cast<DWORD>(milliseconds));
  }
}

// A console has no job control: Ctrl+Z is a key.
bool watch_suspend() {
  return false;
}
void unwatch_suspend() {}
bool take_suspend_request() {
  return false;
}
bool take_continued() {
  return false;
}
void stop_process() {}

}  // namespace drops::host::system
