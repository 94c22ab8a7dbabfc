// SPDX-License-Identifier: MIT
// The window's keys, from scancode and modifiers to the bytes read_key gives the program.
#include "host/window/key_mapping.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/key_stroke_print.h"
#include "machine/machine.h"
#include "machine/recording_host.h"
#include "program/screen/console_setup.h"
#include "program/screen/read_key.h"
#include "program/screen/screen.h"

namespace drops::host {
namespace {

// A machine as at the program's start, with the program's function keys installed.
class KeyMappingTest : public ::testing::Test {
 protected:
  KeyMappingTest() : machine({}, &host), screen(machine), strings(machine) {
    saved = screen::set_up_console(screen);
    screen::set_up_text_and_keys(screen, saved);
  }

  // What the program reads after the key is pressed in the window.
  std::string read_after(SDL_Scancode scancode, Uint16 modifiers) {
    const std::optional<machine::KeyStroke> stroke = key_stroke_for(scancode, modifiers);
    if (!stroke) return "(none)";
    machine.keyboard().press(*stroke);
    const screen::TemporaryString key = screen::read_key(machine, strings, true);
    return {key.bytes().begin(), key.bytes().end()};
  }

  machine::testing::RecordingHost host;
  machine::Machine machine;
  screen::Screen screen;
  screen::StringSpace strings;
  screen::ConsoleSaved saved;
};

std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text += static_cast<char>(value);
  return text;
}

TEST_F(KeyMappingTest, KeysGiveTheKeyTableStrings) {
  struct Case {
    SDL_Scancode scancode;
    Uint16 modifiers;
    std::string read;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, "\x1b"},
      {SDL_SCANCODE_A, KMOD_NONE, "a"},
      {SDL_SCANCODE_Z, KMOD_LSHIFT, "Z"},
      {SDL_SCANCODE_Q, KMOD_CAPS, "Q"},
      {SDL_SCANCODE_Q, KMOD_CAPS | KMOD_RSHIFT, "q"},
      {SDL_SCANCODE_1, KMOD_NONE, "1"},
      {SDL_SCANCODE_1, KMOD_LSHIFT, "!"},
      {SDL_SCANCODE_2, KMOD_LSHIFT, "@"},
      {SDL_SCANCODE_6, KMOD_LSHIFT, "^"},
      {SDL_SCANCODE_0, KMOD_RSHIFT, ")"},
      {SDL_SCANCODE_0, KMOD_CAPS, "0"},
      {SDL_SCANCODE_MINUS, KMOD_LSHIFT, "_"},
      {SDL_SCANCODE_EQUALS, KMOD_LSHIFT, "+"},
      {SDL_SCANCODE_LEFTBRACKET, KMOD_NONE, "["},
      {SDL_SCANCODE_RIGHTBRACKET, KMOD_LSHIFT, "}"},
      {SDL_SCANCODE_BACKSLASH, KMOD_NONE, "\\"},
      {SDL_SCANCODE_SEMICOLON, KMOD_LSHIFT, ":"},
      {SDL_SCANCODE_APOSTROPHE, KMOD_LSHIFT, "\""},
      {SDL_SCANCODE_GRAVE, KMOD_LSHIFT, "~"},
      {SDL_SCANCODE_COMMA, KMOD_LSHIFT, "<"},
      {SDL_SCANCODE_PERIOD, KMOD_NONE, "."},
      {SDL_SCANCODE_SLASH, KMOD_LSHIFT, "?"},
      {SDL_SCANCODE_SPACE, KMOD_NONE, " "},
      {SDL_SCANCODE_RETURN, KMOD_NONE, "\x0d"},
      {SDL_SCANCODE_KP_ENTER, KMOD_NONE, "\x0d"},
      {SDL_SCANCODE_BACKSPACE, KMOD_NONE, "\x08"},
      {SDL_SCANCODE_TAB, KMOD_LSHIFT, "\x09"},
      {SDL_SCANCODE_KP_7, KMOD_NONE, "7"},
      {SDL_SCANCODE_KP_MULTIPLY, KMOD_NONE, "*"},
      {SDL_SCANCODE_F1, KMOD_NONE, bytes({0x00, 0x3B})},
      {SDL_SCANCODE_F10, KMOD_NONE, bytes({0x00, 0x44})},
      {SDL_SCANCODE_F1, KMOD_LSHIFT, bytes({0x00, 0x54})},
      {SDL_SCANCODE_F10, KMOD_RSHIFT, bytes({0x00, 0x5D})},
      {SDL_SCANCODE_UP, KMOD_NONE, bytes({0x00, 0x48})},
      {SDL_SCANCODE_LEFT, KMOD_NONE, bytes({0x00, 0x4B})},
      {SDL_SCANCODE_RIGHT, KMOD_LSHIFT, bytes({0x00, 0x4D})},
      {SDL_SCANCODE_DOWN, KMOD_NONE, bytes({0x00, 0x50})},
      {SDL_SCANCODE_INSERT, KMOD_NONE, bytes({0x00, 0x52})},
      {SDL_SCANCODE_DELETE, KMOD_NONE, bytes({0x00, 0x53})},
      {SDL_SCANCODE_PAGEUP, KMOD_NONE, bytes({0x00, 0x49})},    // ROLL DOWN
      {SDL_SCANCODE_PAGEDOWN, KMOD_NONE, bytes({0x00, 0x51})},  // ROLL UP
      {SDL_SCANCODE_HOME, KMOD_NONE, bytes({0x00, 0x47})},
      {SDL_SCANCODE_HOME, KMOD_LSHIFT, bytes({0x00, 0x47})},
      {SDL_SCANCODE_END, KMOD_NONE, bytes({0x00, 0x4F})},  // HELP
      // A Japanese keyboard's ¥ and ろ: the PC-98's ¥ (5Ch) and _.
      {SDL_SCANCODE_INTERNATIONAL3, KMOD_NONE, "\\"},
      {SDL_SCANCODE_INTERNATIONAL3, KMOD_LSHIFT, "|"},
      {SDL_SCANCODE_INTERNATIONAL1, KMOD_NONE, "_"},
      {SDL_SCANCODE_INTERNATIONAL1, KMOD_LSHIFT, "_"},
      // Its 変換 and 無変換 are XFER and NFER, for which the console gives nothing.
      {SDL_SCANCODE_INTERNATIONAL4, KMOD_NONE, ""},
      {SDL_SCANCODE_INTERNATIONAL5, KMOD_LSHIFT, ""},
      // CTRL makes control codes; GRPH drops Esc and editing keys, keeps letters.
      {SDL_SCANCODE_A, KMOD_LCTRL, "\x01"},
      {SDL_SCANCODE_LEFTBRACKET, KMOD_RCTRL, "\x1b"},
      {SDL_SCANCODE_ESCAPE, KMOD_LALT, ""},
      {SDL_SCANCODE_A, KMOD_LALT, "a"},
      {SDL_SCANCODE_UP, KMOD_RALT, ""},
      {SDL_SCANCODE_DOWN, KMOD_LCTRL, ""},
      {SDL_SCANCODE_F2, KMOD_LALT, bytes({0x00, 0x3C})},
      // Keys the PC-98 keyboard does not have.
      {SDL_SCANCODE_F11, KMOD_NONE, "(none)"},
      {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, "(none)"},
      {SDL_SCANCODE_LALT, KMOD_LALT, "(none)"},
      {SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, "(none)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_after(c.scancode, c.modifiers), c.read)
        << SDL_GetScancodeName(c.scancode) << " with modifiers " << std::hex << c.modifiers;
  }
  EXPECT_EQ(key_stroke_for(SDL_SCANCODE_INTERNATIONAL4, KMOD_LALT),
            (machine::KeyStroke{.key = machine::Key::kXfer, .grph = true}));
  EXPECT_EQ(key_stroke_for(SDL_SCANCODE_INTERNATIONAL5, KMOD_LSHIFT),
            (machine::KeyStroke{.key = machine::Key::kNfer}));
}

// With the カナ lock on, the kana of a Japanese keyboard at its places (JIS X 0201 codes).
TEST(KeyMapping, TheKanaLockTypesTheKanaOfEachKey) {
  const struct {
    SDL_Scancode scancode;
    Uint16 modifiers;
    std::uint8_t character;
  } cases[] = {
      {SDL_SCANCODE_A, KMOD_NONE, 0xC1},               // チ
      {SDL_SCANCODE_A, KMOD_LSHIFT, 0xC1},             // チ
      {SDL_SCANCODE_1, KMOD_NONE, 0xC7},               // ヌ
      {SDL_SCANCODE_3, KMOD_LSHIFT, 0xA7},             // ァ
      {SDL_SCANCODE_0, KMOD_LSHIFT, 0xA6},             // ヲ
      {SDL_SCANCODE_Z, KMOD_LSHIFT, 0xAF},             // ッ
      {SDL_SCANCODE_LEFTBRACKET, KMOD_NONE, 0xDE},     // ゛
      {SDL_SCANCODE_PERIOD, KMOD_LSHIFT, 0xA1},        // 。
      {SDL_SCANCODE_INTERNATIONAL1, KMOD_NONE, 0xDB},  // ロ
      {SDL_SCANCODE_INTERNATIONAL3, KMOD_NONE, 0xB0},  // ー
      {SDL_SCANCODE_SPACE, KMOD_NONE, ' '},            // no kana: as it is
  };
  for (const auto& c : cases) {
    const auto stroke = key_stroke_for(c.scancode, c.modifiers, /*kana=*/true);
    ASSERT_TRUE(stroke) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(stroke->character, c.character) << SDL_GetScancodeName(c.scancode);
  }
  EXPECT_EQ(key_stroke_for(SDL_SCANCODE_A, KMOD_NONE, /*kana=*/false)->character, 'a');
  EXPECT_EQ(key_stroke_for(SDL_SCANCODE_INTERNATIONAL2, KMOD_NONE, true), std::nullopt);
}

TEST(KeyMapping, AltAndCtrlHeldAreGrphAndCtrl) {
  EXPECT_TRUE(grph_held(KMOD_RALT));
  EXPECT_FALSE(grph_held(KMOD_LSHIFT | KMOD_LCTRL | KMOD_GUI));
  EXPECT_TRUE(ctrl_held(KMOD_RCTRL));
  EXPECT_FALSE(ctrl_held(KMOD_LALT));
  const auto stroke = key_stroke_for(SDL_SCANCODE_X, KMOD_LALT | KMOD_LCTRL);
  ASSERT_TRUE(stroke);
  EXPECT_EQ(*stroke, (machine::KeyStroke{.character = 'x', .grph = true, .ctrl = true}));
}

TEST(KeyMapping, TypedTextOutsideAsciiComesAsShiftJis) {
  using machine::KeyStroke;
  EXPECT_EQ(text_input_strokes("\u3042"),
            (std::vector{KeyStroke{.character = 0x82, .trail = 0xA0}}));
  EXPECT_EQ(text_input_strokes("\u6F22\u5B57"),  // two kanji, two keys
            (std::vector{KeyStroke{.character = 0x8A, .trail = 0xBF},
                         KeyStroke{.character = 0x8E, .trail = 0x9A}}));
  EXPECT_EQ(text_input_strokes("\uFF71"), (std::vector{KeyStroke{.character = 0xB1}}));
  // ASCII comes by scancode; a character Shift-JIS lacks is dropped.
  EXPECT_TRUE(text_input_strokes("a!").empty());
  EXPECT_EQ(text_input_strokes("x\u20AC\u3042"),
            (std::vector{KeyStroke{.character = 0x82, .trail = 0xA0}}));
}

SDL_Event key_down(SDL_Scancode scancode, Uint16 modifiers) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.scancode = scancode;
  event.key.keysym.mod = modifiers;
  return event;
}

SDL_Event text(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::snprintf(event.text.text, sizeof event.text.text, "%s", utf8);
  return event;
}

TEST(TypedText, APressGivesOneKeyAndItsTextNoSecond) {
  TypedText typed;
  using machine::KeyStroke;
  using Keys = std::vector<KeyStroke>;
  // UK Shift+3: the key by position, and its "£" adds nothing.
  EXPECT_EQ(typed.keys_of(key_down(SDL_SCANCODE_3, KMOD_LSHIFT)), Keys{});
  EXPECT_EQ(typed.keys_of(text("\u00A3")), Keys{});
  SDL_Event up{};
  up.type = SDL_KEYUP;
  EXPECT_EQ(typed.keys_of(up), Keys{});
  // An input method's text, after no key event of its own: its characters.
  EXPECT_EQ(typed.keys_of(text("\u3042")), (Keys{KeyStroke{.character = 0x82, .trail = 0xA0}}));
  // A key the PC-98 lacks gave nothing, so its text is the key.
  EXPECT_EQ(typed.keys_of(key_down(SDL_SCANCODE_F11, 0)), Keys{});
  EXPECT_EQ(typed.keys_of(text("\u3042")), (Keys{KeyStroke{.character = 0x82, .trail = 0xA0}}));
}

}  // namespace
}  // namespace drops::host
