// SPDX-License-Identifier: MIT
#include "session/key_table.h"

#include <array>

namespace drops::session {

namespace {

using machine::Key;
using machine::KeyStroke;

// A key that types a character: what it types alone and with Shift.
struct CharacterKey {
  std::uint16_t usage;
  char plain;
  char shifted;
};

constexpr std::array kCharacterKeys = {
    CharacterKey{hid::k1, '1', '!'},
    CharacterKey{hid::k2, '2', '@'},
    CharacterKey{hid::k3, '3', '#'},
    CharacterKey{hid::k4, '4', '$'},
    CharacterKey{hid::k5, '5', '%'},
    CharacterKey{hid::k6, '6', '^'},
    CharacterKey{hid::k7, '7', '&'},
    CharacterKey{hid::k8, '8', '*'},
    CharacterKey{hid::k9, '9', '('},
    CharacterKey{hid::k0, '0', ')'},
    CharacterKey{hid::kMinus, '-', '_'},
    CharacterKey{hid::kEquals, '=', '+'},
    CharacterKey{hid::kLeftBracket, '[', '{'},
    CharacterKey{hid::kRightBracket, ']', '}'},
    CharacterKey{hid::kBackslash, '\\', '|'},
    CharacterKey{hid::kNonUsBackslash, '\\', '|'},
    // A Japanese keyboard's ¥ and ろ keys are the PC-98's ¥ (5Ch, which its font draws as
    // the yen sign) and _ keys, at the same places.
    CharacterKey{hid::kInternational3, '\\', '|'},
    CharacterKey{hid::kInternational1, '_', '_'},
    CharacterKey{hid::kSemicolon, ';', ':'},
    CharacterKey{hid::kApostrophe, '\'', '"'},
    CharacterKey{hid::kGrave, '`', '~'},
    CharacterKey{hid::kComma, ',', '<'},
    CharacterKey{hid::kPeriod, '.', '>'},
    CharacterKey{hid::kSlash, '/', '?'},
    CharacterKey{hid::kSpace, ' ', ' '},
    CharacterKey{hid::kEscape, '\x1b', '\x1b'},
    CharacterKey{hid::kReturn, '\x0d', '\x0d'},
    CharacterKey{hid::kBackspace, '\x08', '\x08'},
    CharacterKey{hid::kTab, '\x09', '\x09'},
    // The PC-98's ten-key pad types its characters whatever the lock state.
    CharacterKey{hid::kKeypad1, '1', '1'},
    CharacterKey{hid::kKeypad2, '2', '2'},
    CharacterKey{hid::kKeypad3, '3', '3'},
    CharacterKey{hid::kKeypad4, '4', '4'},
    CharacterKey{hid::kKeypad5, '5', '5'},
    CharacterKey{hid::kKeypad6, '6', '6'},
    CharacterKey{hid::kKeypad7, '7', '7'},
    CharacterKey{hid::kKeypad8, '8', '8'},
    CharacterKey{hid::kKeypad9, '9', '9'},
    CharacterKey{hid::kKeypad0, '0', '0'},
    CharacterKey{hid::kKeypadPeriod, '.', '.'},
    CharacterKey{hid::kKeypadComma, ',', ','},
    CharacterKey{hid::kKeypadPlus, '+', '+'},
    CharacterKey{hid::kKeypadMinus, '-', '-'},
    CharacterKey{hid::kKeypadMultiply, '*', '*'},
    CharacterKey{hid::kKeypadDivide, '/', '/'},
    CharacterKey{hid::kKeypadEquals, '=', '='},
    CharacterKey{hid::kKeypadEnter, '\x0d', '\x0d'},
};

// A function or editing key; `takes_shift`: SHIFT with it is a key of its own.
struct SpecialKey {
  std::uint16_t usage;
  KeyStroke stroke;
  bool takes_shift;
};

constexpr KeyStroke function(std::uint8_t number) {
  return {.key = Key::kFunction, .number = number};
}
constexpr KeyStroke editing(Key key) {
  return {.key = key};
}

// Page Up and Page Down are ROLL DOWN and ROLL UP: the key strings of the ROLL keys are
// the PC's codes of those two keys. End, where the PC has no HELP, is HELP.
constexpr std::array kSpecialKeys = {
    SpecialKey{hid::kF1, function(1), true},
    SpecialKey{hid::kF2, function(2), true},
    SpecialKey{hid::kF3, function(3), true},
    SpecialKey{hid::kF4, function(4), true},
    SpecialKey{hid::kF5, function(5), true},
    SpecialKey{hid::kF6, function(6), true},
    SpecialKey{hid::kF7, function(7), true},
    SpecialKey{hid::kF8, function(8), true},
    SpecialKey{hid::kF9, function(9), true},
    SpecialKey{hid::kF10, function(10), true},
    SpecialKey{hid::kUp, editing(Key::kUp), false},
    SpecialKey{hid::kDown, editing(Key::kDown), false},
    SpecialKey{hid::kLeft, editing(Key::kLeft), false},
    SpecialKey{hid::kRight, editing(Key::kRight), false},
    SpecialKey{hid::kInsert, editing(Key::kInsert), false},
    SpecialKey{hid::kDelete, editing(Key::kDelete), false},
    SpecialKey{hid::kPageUp, editing(Key::kRollDown), false},
    SpecialKey{hid::kPageDown, editing(Key::kRollUp), false},
    SpecialKey{hid::kHome, editing(Key::kHomeClear), true},
    SpecialKey{hid::kEnd, editing(Key::kHelp), false},
};

// The character a key types, or 0 when it types none.
char character_of(std::uint16_t usage, const KeyModifiers& modifiers) {
  if (usage >= hid::kA && usage <= hid::kZ) {
    const bool upper = modifiers.shift != modifiers.caps_lock;
    return static_cast<char>((upper ? 'A' : 'a') + (usage - hid::kA));
  }
  for (const CharacterKey& key : kCharacterKeys) {
    if (key.usage == usage) return modifiers.shift ? key.shifted : key.plain;
  }
  return 0;
}

}  // namespace

std::optional<KeyStroke> key_stroke_for_usage(std::uint16_t usage, const KeyModifiers& modifiers) {
  std::optional<KeyStroke> stroke;
  if (const char c = character_of(usage, modifiers)) {
    stroke = KeyStroke{.character = static_cast<std::uint8_t>(c)};
  } else {
    for (const SpecialKey& key : kSpecialKeys) {
      if (key.usage != usage) continue;
      stroke = key.stroke;
      stroke->shift = key.takes_shift && modifiers.shift;
    }
  }
  if (stroke) {
    stroke->grph = modifiers.alt;
    stroke->ctrl = modifiers.ctrl;
  }
  return stroke;
}

}  // namespace drops::session
