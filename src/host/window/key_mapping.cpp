#include "host/window/key_mapping.h"

#include <array>
#include <cstdint>
#include <string>

#include "host/terminal/console_encoding.h"

namespace drops::host {

namespace {

using platform::Key;
using platform::KeyStroke;

// A key that types a character: what it types alone and with Shift.
struct CharacterKey {
  SDL_Scancode scancode;
  char plain;
  char shifted;
};

constexpr std::array kCharacterKeys = {
    CharacterKey{SDL_SCANCODE_1, '1', '!'},
    CharacterKey{SDL_SCANCODE_2, '2', '@'},
    CharacterKey{SDL_SCANCODE_3, '3', '#'},
    CharacterKey{SDL_SCANCODE_4, '4', '$'},
    CharacterKey{SDL_SCANCODE_5, '5', '%'},
    CharacterKey{SDL_SCANCODE_6, '6', '^'},
    CharacterKey{SDL_SCANCODE_7, '7', '&'},
    CharacterKey{SDL_SCANCODE_8, '8', '*'},
    CharacterKey{SDL_SCANCODE_9, '9', '('},
    CharacterKey{SDL_SCANCODE_0, '0', ')'},
    CharacterKey{SDL_SCANCODE_MINUS, '-', '_'},
    CharacterKey{SDL_SCANCODE_EQUALS, '=', '+'},
    CharacterKey{SDL_SCANCODE_LEFTBRACKET, '[', '{'},
    CharacterKey{SDL_SCANCODE_RIGHTBRACKET, ']', '}'},
    CharacterKey{SDL_SCANCODE_BACKSLASH, '\\', '|'},
    CharacterKey{SDL_SCANCODE_NONUSBACKSLASH, '\\', '|'},
    CharacterKey{SDL_SCANCODE_SEMICOLON, ';', ':'},
    CharacterKey{SDL_SCANCODE_APOSTROPHE, '\'', '"'},
    CharacterKey{SDL_SCANCODE_GRAVE, '`', '~'},
    CharacterKey{SDL_SCANCODE_COMMA, ',', '<'},
    CharacterKey{SDL_SCANCODE_PERIOD, '.', '>'},
    CharacterKey{SDL_SCANCODE_SLASH, '/', '?'},
    CharacterKey{SDL_SCANCODE_SPACE, ' ', ' '},
    CharacterKey{SDL_SCANCODE_ESCAPE, '\x1b', '\x1b'},
    CharacterKey{SDL_SCANCODE_RETURN, '\x0d', '\x0d'},
    CharacterKey{SDL_SCANCODE_BACKSPACE, '\x08', '\x08'},
    CharacterKey{SDL_SCANCODE_TAB, '\x09', '\x09'},
    // The PC-98's ten-key pad types its characters whatever the lock state.
    CharacterKey{SDL_SCANCODE_KP_1, '1', '1'},
    CharacterKey{SDL_SCANCODE_KP_2, '2', '2'},
    CharacterKey{SDL_SCANCODE_KP_3, '3', '3'},
    CharacterKey{SDL_SCANCODE_KP_4, '4', '4'},
    CharacterKey{SDL_SCANCODE_KP_5, '5', '5'},
    CharacterKey{SDL_SCANCODE_KP_6, '6', '6'},
    CharacterKey{SDL_SCANCODE_KP_7, '7', '7'},
    CharacterKey{SDL_SCANCODE_KP_8, '8', '8'},
    CharacterKey{SDL_SCANCODE_KP_9, '9', '9'},
    CharacterKey{SDL_SCANCODE_KP_0, '0', '0'},
    CharacterKey{SDL_SCANCODE_KP_PERIOD, '.', '.'},
    CharacterKey{SDL_SCANCODE_KP_COMMA, ',', ','},
    CharacterKey{SDL_SCANCODE_KP_PLUS, '+', '+'},
    CharacterKey{SDL_SCANCODE_KP_MINUS, '-', '-'},
    CharacterKey{SDL_SCANCODE_KP_MULTIPLY, '*', '*'},
    CharacterKey{SDL_SCANCODE_KP_DIVIDE, '/', '/'},
    CharacterKey{SDL_SCANCODE_KP_EQUALS, '=', '='},
    CharacterKey{SDL_SCANCODE_KP_ENTER, '\x0d', '\x0d'},
};

// A function or editing key; `takes_shift`: SHIFT with it is a key of its own.
struct SpecialKey {
  SDL_Scancode scancode;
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
    SpecialKey{SDL_SCANCODE_F1, function(1), true},
    SpecialKey{SDL_SCANCODE_F2, function(2), true},
    SpecialKey{SDL_SCANCODE_F3, function(3), true},
    SpecialKey{SDL_SCANCODE_F4, function(4), true},
    SpecialKey{SDL_SCANCODE_F5, function(5), true},
    SpecialKey{SDL_SCANCODE_F6, function(6), true},
    SpecialKey{SDL_SCANCODE_F7, function(7), true},
    SpecialKey{SDL_SCANCODE_F8, function(8), true},
    SpecialKey{SDL_SCANCODE_F9, function(9), true},
    SpecialKey{SDL_SCANCODE_F10, function(10), true},
    SpecialKey{SDL_SCANCODE_UP, editing(Key::kUp), false},
    SpecialKey{SDL_SCANCODE_DOWN, editing(Key::kDown), false},
    SpecialKey{SDL_SCANCODE_LEFT, editing(Key::kLeft), false},
    SpecialKey{SDL_SCANCODE_RIGHT, editing(Key::kRight), false},
    SpecialKey{SDL_SCANCODE_INSERT, editing(Key::kInsert), false},
    SpecialKey{SDL_SCANCODE_DELETE, editing(Key::kDelete), false},
    SpecialKey{SDL_SCANCODE_PAGEUP, editing(Key::kRollDown), false},
    SpecialKey{SDL_SCANCODE_PAGEDOWN, editing(Key::kRollUp), false},
    SpecialKey{SDL_SCANCODE_HOME, editing(Key::kHomeClear), true},
    SpecialKey{SDL_SCANCODE_END, editing(Key::kHelp), false},
};

bool shift_held(Uint16 modifiers) {
  return (modifiers & KMOD_SHIFT) != 0;
}

// The character a key types, or 0 when it types none.
char character_of(SDL_Scancode scancode, Uint16 modifiers) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    const bool upper = shift_held(modifiers) != ((modifiers & KMOD_CAPS) != 0);
    return static_cast<char>((upper ? 'A' : 'a') + (scancode - SDL_SCANCODE_A));
  }
  for (const CharacterKey& key : kCharacterKeys) {
    if (key.scancode == scancode) return shift_held(modifiers) ? key.shifted : key.plain;
  }
  return 0;
}

}  // namespace

bool grph_held(Uint16 modifiers) {
  return (modifiers & KMOD_ALT) != 0;
}

bool ctrl_held(Uint16 modifiers) {
  return (modifiers & KMOD_CTRL) != 0;
}

std::optional<KeyStroke> key_stroke_for(SDL_Scancode scancode, Uint16 modifiers) {
  std::optional<KeyStroke> stroke;
  if (const char c = character_of(scancode, modifiers)) {
    stroke = KeyStroke{.character = static_cast<std::uint8_t>(c)};
  } else {
    for (const SpecialKey& key : kSpecialKeys) {
      if (key.scancode != scancode) continue;
      stroke = key.stroke;
      stroke->shift = key.takes_shift && shift_held(modifiers);
    }
  }
  if (stroke) {
    stroke->grph = grph_held(modifiers);
    stroke->ctrl = ctrl_held(modifiers);
  }
  return stroke;
}

std::vector<KeyStroke> text_input_strokes(std::string_view utf8) {
  std::vector<KeyStroke> strokes;
  for (std::size_t start = 0; start < utf8.size();) {
    // One UTF-8 character: its lead byte and the continuation bytes after it.
    std::size_t end = start + 1;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
    const std::string_view character = utf8.substr(start, end - start);
    start = end;
    if (static_cast<unsigned char>(character[0]) < 0x80) continue;
    const std::optional<std::string> bytes = utf8_to_cp932(character);
    if (!bytes || bytes->empty() || bytes->size() > 2) continue;
    KeyStroke stroke{.character = static_cast<std::uint8_t>((*bytes)[0])};
    if (bytes->size() == 2) stroke.trail = static_cast<std::uint8_t>((*bytes)[1]);
    strokes.push_back(stroke);
  }
  return strokes;
}

}  // namespace drops::host
