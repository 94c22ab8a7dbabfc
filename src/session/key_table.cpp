// SPDX-License-Identifier: MIT
#include "session/key_table.h"

#include <algorithm>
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

// The kana of each key with the カナ lock on (JIS X 0201 codes), alone and with Shift (0:
// as alone), at its place on a Japanese keyboard.
struct KanaKey {
  std::uint16_t usage;
  std::uint8_t plain;
  std::uint8_t shifted;
};

constexpr std::array kKanaKeys = {
    KanaKey{hid::k1, 0xC7, 0},                   // ヌ
    KanaKey{hid::k2, 0xCC, 0},                   // フ
    KanaKey{hid::k3, 0xB1, 0xA7},                // ア ァ
    KanaKey{hid::k4, 0xB3, 0xA9},                // ウ ゥ
    KanaKey{hid::k5, 0xB4, 0xAA},                // エ ェ
    KanaKey{hid::k6, 0xB5, 0xAB},                // オ ォ
    KanaKey{hid::k7, 0xD4, 0xAC},                // ヤ ャ
    KanaKey{hid::k8, 0xD5, 0xAD},                // ユ ュ
    KanaKey{hid::k9, 0xD6, 0xAE},                // ヨ ョ
    KanaKey{hid::k0, 0xDC, 0xA6},                // ワ ヲ
    KanaKey{hid::kMinus, 0xCE, 0},               // ホ
    KanaKey{hid::kEquals, 0xCD, 0},              // ヘ (the ^ key)
    KanaKey{hid::kInternational3, 0xB0, 0},      // ー (the ¥ key)
    KanaKey{hid::kA + ('q' - 'a'), 0xC0, 0},     // タ
    KanaKey{hid::kA + ('w' - 'a'), 0xC3, 0},     // テ
    KanaKey{hid::kA + ('e' - 'a'), 0xB2, 0xA8},  // イ ィ
    KanaKey{hid::kA + ('r' - 'a'), 0xBD, 0},     // ス
    KanaKey{hid::kA + ('t' - 'a'), 0xB6, 0},     // カ
    KanaKey{hid::kA + ('y' - 'a'), 0xDD, 0},     // ン
    KanaKey{hid::kA + ('u' - 'a'), 0xC5, 0},     // ナ
    KanaKey{hid::kA + ('i' - 'a'), 0xC6, 0},     // ニ
    KanaKey{hid::kA + ('o' - 'a'), 0xD7, 0},     // ラ
    KanaKey{hid::kA + ('p' - 'a'), 0xBE, 0},     // セ
    KanaKey{hid::kLeftBracket, 0xDE, 0},         // ゛ (the @ key)
    KanaKey{hid::kRightBracket, 0xDF, 0xA2},     // ゜ 「 (the [ key)
    KanaKey{hid::kA + ('a' - 'a'), 0xC1, 0},     // チ
    KanaKey{hid::kA + ('s' - 'a'), 0xC4, 0},     // ト
    KanaKey{hid::kA + ('d' - 'a'), 0xBC, 0},     // シ
    KanaKey{hid::kA + ('f' - 'a'), 0xCA, 0},     // ハ
    KanaKey{hid::kA + ('g' - 'a'), 0xB7, 0},     // キ
    KanaKey{hid::kA + ('h' - 'a'), 0xB8, 0},     // ク
    KanaKey{hid::kA + ('j' - 'a'), 0xCF, 0},     // マ
    KanaKey{hid::kA + ('k' - 'a'), 0xC9, 0},     // ノ
    KanaKey{hid::kA + ('l' - 'a'), 0xD8, 0},     // リ
    KanaKey{hid::kSemicolon, 0xDA, 0},           // レ
    KanaKey{hid::kApostrophe, 0xB9, 0},          // ケ (the : key)
    KanaKey{hid::kNonUsHash, 0xD1, 0xA3},        // ム 」 (the ] key)
    KanaKey{hid::kBackslash, 0xD1, 0xA3},        // the same key where it reports so
    KanaKey{hid::kA + ('z' - 'a'), 0xC2, 0xAF},  // ツ ッ
    KanaKey{hid::kA + ('x' - 'a'), 0xBB, 0},     // サ
    KanaKey{hid::kA + ('c' - 'a'), 0xBF, 0},     // ソ
    KanaKey{hid::kA + ('v' - 'a'), 0xCB, 0},     // ヒ
    KanaKey{hid::kA + ('b' - 'a'), 0xBA, 0},     // コ
    KanaKey{hid::kA + ('n' - 'a'), 0xD0, 0},     // ミ
    KanaKey{hid::kA + ('m' - 'a'), 0xD3, 0},     // モ
    KanaKey{hid::kComma, 0xC8, 0xA4},            // ネ 、
    KanaKey{hid::kPeriod, 0xD9, 0xA1},           // ル 。
    KanaKey{hid::kSlash, 0xD2, 0xA5},            // メ ・
    KanaKey{hid::kInternational1, 0xDB, 0},      // ロ (the ろ key)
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
// the PC's codes of those two keys. End, where the PC has no HELP, is HELP. A Japanese
// keyboard's 変換 and 無変換 are the PC-98's XFER and NFER, at the same places beside the
// space bar.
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
    SpecialKey{hid::kInternational4, editing(Key::kXfer), false},
    SpecialKey{hid::kInternational5, editing(Key::kNfer), false},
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
  const auto kana = std::find_if(kKanaKeys.begin(), kKanaKeys.end(),
                                 [usage](const KanaKey& key) { return key.usage == usage; });
  if (modifiers.kana && kana != kKanaKeys.end()) {
    const std::uint8_t code = modifiers.shift && kana->shifted != 0 ? kana->shifted : kana->plain;
    stroke = KeyStroke{.character = code};
  } else if (const char c = character_of(usage, modifiers)) {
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
