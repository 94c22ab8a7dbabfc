// SPDX-License-Identifier: MIT
#include "host/window/key_mapping.h"

#include <array>
#include <cstdint>
#include <string>

#include "host/terminal/console_encoding.h"
#include "host/window/hotkeys.h"
#include "session/key_table.h"

namespace drops::host {

namespace {

using machine::KeyStroke;

// The key table is keyed by USB HID usages, which SDL's scancodes are.
static_assert(SDL_SCANCODE_A == session::hid::kA && SDL_SCANCODE_Z == session::hid::kZ);
static_assert(SDL_SCANCODE_1 == session::hid::k1 && SDL_SCANCODE_0 == session::hid::k0);
static_assert(SDL_SCANCODE_ESCAPE == session::hid::kEscape &&
              SDL_SCANCODE_SLASH == session::hid::kSlash);
static_assert(SDL_SCANCODE_F1 == session::hid::kF1 && SDL_SCANCODE_F10 == session::hid::kF10);
static_assert(SDL_SCANCODE_INSERT == session::hid::kInsert && SDL_SCANCODE_UP == session::hid::kUp);
static_assert(SDL_SCANCODE_KP_DIVIDE == session::hid::kKeypadDivide &&
              SDL_SCANCODE_KP_PERIOD == session::hid::kKeypadPeriod);
static_assert(SDL_SCANCODE_INTERNATIONAL1 == session::hid::kInternational1 &&
              SDL_SCANCODE_INTERNATIONAL2 == session::hid::kInternational2 &&
              SDL_SCANCODE_INTERNATIONAL3 == session::hid::kInternational3 &&
              SDL_SCANCODE_INTERNATIONAL4 == session::hid::kInternational4 &&
              SDL_SCANCODE_INTERNATIONAL5 == session::hid::kInternational5 &&
              SDL_SCANCODE_NONUSHASH == session::hid::kNonUsHash);
static_assert(SDL_SCANCODE_NONUSBACKSLASH == session::hid::kNonUsBackslash &&
              SDL_SCANCODE_KP_EQUALS == session::hid::kKeypadEquals &&
              SDL_SCANCODE_KP_COMMA == session::hid::kKeypadComma);

bool shift_held(Uint16 modifiers) {
  return (modifiers & KMOD_SHIFT) != 0;
}

}  // namespace

bool grph_held(Uint16 modifiers) {
  return (modifiers & KMOD_ALT) != 0;
}

bool ctrl_held(Uint16 modifiers) {
  return (modifiers & KMOD_CTRL) != 0;
}

std::optional<KeyStroke> key_stroke_for(SDL_Scancode scancode, Uint16 modifiers, bool kana) {
  const session::KeyModifiers held{.shift = shift_held(modifiers),
                                   .caps_lock = (modifiers & KMOD_CAPS) != 0,
                                   .alt = grph_held(modifiers),
                                   .ctrl = ctrl_held(modifiers),
                                   .kana = kana};
  return session::key_stroke_for_usage(static_cast<std::uint16_t>(scancode), held);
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

std::vector<KeyStroke> TypedText::keys_of(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN: {
      const SDL_Keysym& key = event.key.keysym;
      after_given_press_ = key_stroke_for(key.scancode, key.mod).has_value() ||
                           host_hotkey_for(key.scancode, key.sym, key.mod).has_value();
      return {};
    }
    case SDL_TEXTINPUT:
      // A long text comes in several events, all after the one key event.
      if (after_given_press_) return {};
      return text_input_strokes(event.text.text);
    default:
      after_given_press_ = false;
      return {};
  }
}

}  // namespace drops::host
