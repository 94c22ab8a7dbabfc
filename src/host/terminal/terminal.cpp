// SPDX-License-Identifier: MIT
#include "host/terminal/terminal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "host/system/terminal_input.h"
#include "host/terminal/console_encoding.h"

namespace drops::host {

namespace {

using machine::Key;
using machine::KeyStroke;

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::size_t kLongestSequence = 32;  // a longer unfinished sequence is noise

constexpr KeyStroke function(std::uint8_t number) {
  return {.key = Key::kFunction, .number = number};
}
constexpr KeyStroke editing(Key key) {
  return {.key = key};
}

// Final letters of "ESC [ ... letter" and "ESC O letter".
struct LetterKey {
  char letter;
  KeyStroke stroke;
};
constexpr std::array kLetterKeys = {
    LetterKey{'A', editing(Key::kUp)},
    LetterKey{'B', editing(Key::kDown)},
    LetterKey{'C', editing(Key::kRight)},
    LetterKey{'D', editing(Key::kLeft)},
    LetterKey{'H', editing(Key::kHomeClear)},
    LetterKey{'F', editing(Key::kHelp)},
    LetterKey{'P', function(1)},
    LetterKey{'Q', function(2)},
    LetterKey{'R', function(3)},
    LetterKey{'S', function(4)},
};

// Numbers of "ESC [ number ~". Page Down is ROLL UP: both show the next page (and the DOS
// key strings of the two ROLL keys are the PC's Page Down and Page Up codes).
struct TildeKey {
  int number;
  KeyStroke stroke;
};
constexpr std::array kTildeKeys = {
    TildeKey{1, editing(Key::kHomeClear)},
    TildeKey{2, editing(Key::kInsert)},
    TildeKey{3, editing(Key::kDelete)},
    TildeKey{4, editing(Key::kHelp)},
    TildeKey{5, editing(Key::kRollDown)},
    TildeKey{6, editing(Key::kRollUp)},
    TildeKey{7, editing(Key::kHomeClear)},
    TildeKey{8, editing(Key::kHelp)},
    TildeKey{11, function(1)},
    TildeKey{12, function(2)},
    TildeKey{13, function(3)},
    TildeKey{14, function(4)},
    TildeKey{15, function(5)},
    TildeKey{17, function(6)},
    TildeKey{18, function(7)},
    TildeKey{19, function(8)},
    TildeKey{20, function(9)},
    TildeKey{21, function(10)},
};

// xterm's and the Linux console's F11 and F12, with xterm's modifiers 2 Shift, 3 Alt,
// 4 Alt and Shift, 5 Ctrl, 6 Ctrl and Shift.
struct HotkeySequence {
  std::string_view bytes;
  TerminalHotkey hotkey;
};
constexpr std::array kHotkeySequences = {
    HotkeySequence{"\x1b[23~", TerminalHotkey::kF11},
    HotkeySequence{"\x1b[23;2~", TerminalHotkey::kShiftF11},
    HotkeySequence{"\x1b[23;5~", TerminalHotkey::kCtrlF11},
    HotkeySequence{"\x1b[23;6~", TerminalHotkey::kCtrlShiftF11},
    HotkeySequence{"\x1b[23;3~", TerminalHotkey::kAltF11},
    HotkeySequence{"\x1b[23;4~", TerminalHotkey::kAltShiftF11},
    HotkeySequence{"\x1b[24~", TerminalHotkey::kF12},
    HotkeySequence{"\x1b[24;2~", TerminalHotkey::kShiftF12},
    HotkeySequence{"\x1b[24;5~", TerminalHotkey::kCtrlF12},
    HotkeySequence{"\x1b[24;6~", TerminalHotkey::kCtrlShiftF12},
    HotkeySequence{"\x1b[24;3~", TerminalHotkey::kAltF12},
};

// Parameters "n;m" of a sequence; nothing when they are not plain numbers.
std::optional<std::array<int, 2>> parse_parameters(std::string_view text) {
  std::array<int, 2> numbers{0, 0};
  std::size_t index = 0;
  for (char c : text) {
    if (c == ';') {
      if (++index == numbers.size()) return std::nullopt;
    } else if (c >= '0' && c <= '9') {
      numbers[index] = numbers[index] * 10 + (c - '0');
      if (numbers[index] > 1000) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return numbers;
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta). Alt and Meta are GRPH.
KeyStroke with_modifiers(KeyStroke stroke, int parameter) {
  const int bits = parameter > 1 ? parameter - 1 : 0;
  stroke.shift = bits & 1;
  stroke.grph = bits & (2 | 8);
  stroke.ctrl = bits & 4;
  return stroke;
}

std::optional<KeyStroke> letter_key(char letter) {
  for (const LetterKey& key : kLetterKeys) {
    if (key.letter == letter) return key.stroke;
  }
  return std::nullopt;
}

// "ESC [ parameters final" or "ESC O parameters final".
std::optional<KeyStroke> sequence_key(bool three, std::string_view parameters, char final) {
  const auto numbers = parse_parameters(parameters);
  if (!numbers) return std::nullopt;
  if (final == '~') {
    if (three) return std::nullopt;
    for (const TildeKey& key : kTildeKeys) {
      if (key.number == (*numbers)[0]) return with_modifiers(key.stroke, (*numbers)[1]);
    }
    return std::nullopt;
  }
  const std::optional<KeyStroke> stroke = letter_key(final);
  if (!stroke) return std::nullopt;
  // "ESC [ 1 ; m A" and "ESC O m A" carry the modifier.
  const int modifier = three ? (*numbers)[0] : (*numbers)[1];
  return with_modifiers(*stroke, modifier);
}

// Decodes the key at the start of `in`; returns the bytes it took, 0 when `in` ends
// before the key does.
std::size_t decode_escape(std::string_view in, std::vector<KeyStroke>& out) {
  if (in.size() == 1 || (in[1] != '[' && in[1] != 'O')) {
    out.push_back({.character = kEscape});
    return 1;
  }
  const bool three = in[1] == 'O';
  if (!three && in.size() >= 3 && in[2] == '[') {
    // The Linux console's F1..F5: ESC [ [ A..E.
    if (in.size() == 3) return 0;
    if (in[3] >= 'A' && in[3] <= 'E') out.push_back(function(in[3] - 'A' + 1));
    return 4;
  }
  std::size_t end = 2;
  while (end < in.size() && in[end] >= 0x30 && in[end] <= 0x3F) ++end;  // parameters
  while (end < in.size() && in[end] >= 0x20 && in[end] <= 0x2F) ++end;  // intermediates
  if (end == in.size()) return in.size() > kLongestSequence ? in.size() : 0;
  const char final = in[end];
  if (final < 0x40 || final > 0x7E) return end;  // not a sequence: the byte stands alone
  if (auto stroke = sequence_key(three, in.substr(2, end - 2), final)) out.push_back(*stroke);
  return end + 1;
}

std::size_t utf8_length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

std::size_t decode_utf8(std::string_view in, std::vector<KeyStroke>& out) {
  const std::size_t length = utf8_length(static_cast<std::uint8_t>(in[0]));
  if (length == 0) return 1;  // no UTF-8 lead byte: dropped
  for (std::size_t i = 1; i < length; ++i) {
    if (i == in.size()) return 0;
    if ((static_cast<std::uint8_t>(in[i]) & 0xC0) != 0x80) return i;  // cut short: dropped
  }
  if (const auto bytes = utf8_to_cp932(in.substr(0, length)); bytes && !bytes->empty()) {
    KeyStroke stroke{.character = static_cast<std::uint8_t>((*bytes)[0])};
    if (bytes->size() == 2) stroke.trail = static_cast<std::uint8_t>((*bytes)[1]);
    if (bytes->size() <= 2) out.push_back(stroke);
  }
  return length;
}

std::size_t decode_one(std::string_view in, std::vector<KeyStroke>& out) {
  const auto byte = static_cast<std::uint8_t>(in[0]);
  if (byte == kEscape) return decode_escape(in, out);
  if (byte >= 0x80) return decode_utf8(in, out);
  out.push_back({.character = byte == 0x7F ? std::uint8_t{0x08} : byte});
  return 1;
}

// Whether the settings are to be given back, for the destructor, exit() and signal
// handlers alike.
volatile std::sig_atomic_t g_raw_mode_active = 0;

void restore_at_exit() {
  restore_terminal();
}

}  // namespace

std::vector<KeyStroke> TerminalKeyDecoder::feed(std::span<const std::uint8_t> bytes) {
  pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::vector<KeyStroke> strokes;
  std::string_view in = pending_;
  while (!in.empty()) {
    if (const auto hotkey = std::ranges::find_if(
            kHotkeySequences, [&](const HotkeySequence& h) { return in.starts_with(h.bytes); });
        hotkey != kHotkeySequences.end()) {
      hotkeys_.push_back(hotkey->hotkey);
      in.remove_prefix(hotkey->bytes.size());
      continue;
    }
    const std::size_t taken = decode_one(in, strokes);
    if (taken == 0) break;
    in.remove_prefix(taken);
  }
  pending_ = std::string(in);
  return strokes;
}

std::vector<TerminalHotkey> TerminalKeyDecoder::take_hotkeys() {
  std::vector<TerminalHotkey> taken;
  taken.swap(hotkeys_);
  return taken;
}

std::vector<KeyStroke> decode_terminal_keys(std::span<const std::uint8_t> bytes) {
  return TerminalKeyDecoder{}.feed(bytes);
}

TerminalRawMode::TerminalRawMode(int fd) {
  if (g_raw_mode_active || !system::enter_raw_mode(fd)) return;
  static const bool registered = std::atexit(restore_at_exit) == 0;
  (void)registered;
  g_raw_mode_active = 1;
  active_ = true;
}

TerminalRawMode::~TerminalRawMode() {
  if (active_) restore_terminal();
}

void restore_terminal() noexcept {
  if (!g_raw_mode_active) return;
  system::leave_raw_mode();
  g_raw_mode_active = 0;
}

TerminalKeySource::TerminalKeySource(int fd) : fd_(fd), raw_mode_(fd) {}

std::vector<KeyStroke> TerminalKeySource::read_available() {
  std::vector<KeyStroke> strokes;
  if (!active() || ended_) return strokes;
  std::string bytes;
  for (;;) {
    const system::TerminalRead read = system::read_terminal(fd_, bytes);
    if (read != system::TerminalRead::kBytes) {
      ended_ = read == system::TerminalRead::kEnded;
      break;
    }
    const std::vector<KeyStroke> more =
        decoder_.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    strokes.insert(strokes.end(), more.begin(), more.end());
  }
  return strokes;
}

void TerminalKeySource::wait_for_input(int milliseconds) const {
  if (!active() || ended_) return;
  system::wait_for_terminal(fd_, milliseconds);
}

void TerminalKeySource::pump(machine::Keyboard& keyboard) {
  for (const KeyStroke& stroke : read_available()) keyboard.press(stroke);
}

}  // namespace drops::host
