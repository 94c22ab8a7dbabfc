// SPDX-License-Identifier: MIT
// The keys of a host keyboard by physical position, as USB HID usages (keyboard page 07h;
// SDL's scancodes have the same numbers, and a browser's KeyboardEvent.code names the same
// positions), and what each types on the PC-98 keyboard. Every front end maps its keys with
// this one table: the window through its scancodes, the browser through the codes.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/keyboard.h"

namespace drops::session {

// The usages the table and the front ends' own keys name.
namespace hid {
inline constexpr std::uint16_t kA = 0x04;  // A..Z follow in order
inline constexpr std::uint16_t kZ = 0x1D;
inline constexpr std::uint16_t k1 = 0x1E;  // 1..9 follow in order, then 0
inline constexpr std::uint16_t k2 = 0x1F;
inline constexpr std::uint16_t k3 = 0x20;
inline constexpr std::uint16_t k4 = 0x21;
inline constexpr std::uint16_t k5 = 0x22;
inline constexpr std::uint16_t k6 = 0x23;
inline constexpr std::uint16_t k7 = 0x24;
inline constexpr std::uint16_t k8 = 0x25;
inline constexpr std::uint16_t k9 = 0x26;
inline constexpr std::uint16_t k0 = 0x27;
inline constexpr std::uint16_t kReturn = 0x28;
inline constexpr std::uint16_t kEscape = 0x29;
inline constexpr std::uint16_t kBackspace = 0x2A;
inline constexpr std::uint16_t kTab = 0x2B;
inline constexpr std::uint16_t kSpace = 0x2C;
inline constexpr std::uint16_t kMinus = 0x2D;
inline constexpr std::uint16_t kEquals = 0x2E;
inline constexpr std::uint16_t kLeftBracket = 0x2F;
inline constexpr std::uint16_t kRightBracket = 0x30;
inline constexpr std::uint16_t kBackslash = 0x31;
inline constexpr std::uint16_t kSemicolon = 0x33;
inline constexpr std::uint16_t kApostrophe = 0x34;
inline constexpr std::uint16_t kGrave = 0x35;
inline constexpr std::uint16_t kComma = 0x36;
inline constexpr std::uint16_t kPeriod = 0x37;
inline constexpr std::uint16_t kSlash = 0x38;
inline constexpr std::uint16_t kF1 = 0x3A;  // F1..F10 follow in order
inline constexpr std::uint16_t kF2 = 0x3B;
inline constexpr std::uint16_t kF3 = 0x3C;
inline constexpr std::uint16_t kF4 = 0x3D;
inline constexpr std::uint16_t kF5 = 0x3E;
inline constexpr std::uint16_t kF6 = 0x3F;
inline constexpr std::uint16_t kF7 = 0x40;
inline constexpr std::uint16_t kF8 = 0x41;
inline constexpr std::uint16_t kF9 = 0x42;
inline constexpr std::uint16_t kF10 = 0x43;
inline constexpr std::uint16_t kInsert = 0x49;
inline constexpr std::uint16_t kHome = 0x4A;
inline constexpr std::uint16_t kPageUp = 0x4B;
inline constexpr std::uint16_t kDelete = 0x4C;
inline constexpr std::uint16_t kEnd = 0x4D;
inline constexpr std::uint16_t kPageDown = 0x4E;
inline constexpr std::uint16_t kRight = 0x4F;
inline constexpr std::uint16_t kLeft = 0x50;
inline constexpr std::uint16_t kDown = 0x51;
inline constexpr std::uint16_t kUp = 0x52;
inline constexpr std::uint16_t kKeypadDivide = 0x54;
inline constexpr std::uint16_t kKeypadMultiply = 0x55;
inline constexpr std::uint16_t kKeypadMinus = 0x56;
inline constexpr std::uint16_t kKeypadPlus = 0x57;
inline constexpr std::uint16_t kKeypadEnter = 0x58;
inline constexpr std::uint16_t kKeypad1 = 0x59;  // keypad 1..9 follow in order, then 0
inline constexpr std::uint16_t kKeypad2 = 0x5A;
inline constexpr std::uint16_t kKeypad3 = 0x5B;
inline constexpr std::uint16_t kKeypad4 = 0x5C;
inline constexpr std::uint16_t kKeypad5 = 0x5D;
inline constexpr std::uint16_t kKeypad6 = 0x5E;
inline constexpr std::uint16_t kKeypad7 = 0x5F;
inline constexpr std::uint16_t kKeypad8 = 0x60;
inline constexpr std::uint16_t kKeypad9 = 0x61;
inline constexpr std::uint16_t kKeypad0 = 0x62;
inline constexpr std::uint16_t kKeypadPeriod = 0x63;
inline constexpr std::uint16_t kNonUsBackslash = 0x64;
inline constexpr std::uint16_t kKeypadEquals = 0x67;
inline constexpr std::uint16_t kKeypadComma = 0x85;
inline constexpr std::uint16_t kInternational1 = 0x87;  // the Japanese keyboard's ろ (\ _)
inline constexpr std::uint16_t kInternational2 = 0x88;  // the Japanese keyboard's カタカナ/ひらがな
inline constexpr std::uint16_t kInternational3 = 0x89;  // the Japanese keyboard's ¥ (¥ |)
inline constexpr std::uint16_t kInternational4 = 0x8A;  // the Japanese keyboard's 変換
inline constexpr std::uint16_t kInternational5 = 0x8B;  // the Japanese keyboard's 無変換
inline constexpr std::uint16_t kNonUsHash = 0x32;       // the Japanese keyboard's ] (む)
inline constexpr std::uint16_t kS = kA + ('s' - 'a');
inline constexpr std::uint16_t kM = kA + ('m' - 'a');
inline constexpr std::uint16_t kP = kA + ('p' - 'a');
inline constexpr std::uint16_t kF = kA + ('f' - 'a');
inline constexpr std::uint16_t kH = kA + ('h' - 'a');
inline constexpr std::uint16_t kL = kA + ('l' - 'a');
inline constexpr std::uint16_t kN = kA + ('n' - 'a');
inline constexpr std::uint16_t kR = kA + ('r' - 'a');
inline constexpr std::uint16_t kV = kA + ('v' - 'a');
inline constexpr std::uint16_t kB = kA + ('b' - 'a');
inline constexpr std::uint16_t kJ = kA + ('j' - 'a');
inline constexpr std::uint16_t kK = kA + ('k' - 'a');
inline constexpr std::uint16_t kT = kA + ('t' - 'a');
inline constexpr std::uint16_t kPause = 0x48;
}  // namespace hid

// The modifiers held with a key.
struct KeyModifiers {
  bool shift = false;
  bool caps_lock = false;
  bool alt = false;   // GRPH
  bool ctrl = false;  // CTRL
  bool kana = false;  // the カナ lock is on
};

// The key stroke of the key at `usage` pressed with `modifiers` held: a character key
// gives its character (its shifted form with Shift, letters also turned by Caps Lock),
// with Alt held as GRPH and Ctrl as CTRL; nothing for keys the PC-98 keyboard lacks. With
// the カナ lock on, the keys that carry kana on a Japanese keyboard (the PC-98's, the
// same places) type their half-width katakana, the small ones and 。「」、・ with Shift.
std::optional<machine::KeyStroke> key_stroke_for_usage(std::uint16_t usage,
                                                       const KeyModifiers& modifiers);

}  // namespace drops::session
