// SPDX-License-Identifier: MIT
// The window's own keys: each control on its combination, none on a key the program reads,
// and every hotkey named for --help.
#include "host/window/hotkeys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/window/key_mapping.h"

namespace drops::host {
namespace {

TEST(Hotkeys, EachControlOnItsOwnCombination) {
  struct Case {
    SDL_Scancode scancode;
    Uint16 modifiers;
    std::optional<HostHotkey> hotkey;
  };
  using enum HostHotkey;
  const Case cases[] = {
      {SDL_SCANCODE_RETURN, KMOD_LALT, kToggleFullscreen},
      {SDL_SCANCODE_KP_ENTER, KMOD_RALT, kToggleFullscreen},
      {SDL_SCANCODE_S, KMOD_LCTRL | KMOD_LALT, kScreenshot},
      {SDL_SCANCODE_M, KMOD_RCTRL | KMOD_LALT | KMOD_LSHIFT, kToggleMute},
      {SDL_SCANCODE_P, KMOD_LCTRL | KMOD_LALT, kPause},
      {SDL_SCANCODE_PAUSE, KMOD_NONE, kPause},
      {SDL_SCANCODE_N, KMOD_LCTRL | KMOD_RALT, kStep},
      {SDL_SCANCODE_MINUS, KMOD_LCTRL | KMOD_LALT, kSlower},
      {SDL_SCANCODE_EQUALS, KMOD_LCTRL | KMOD_LALT | KMOD_LSHIFT, kFaster},  // Ctrl+Alt++
      {SDL_SCANCODE_F, KMOD_LCTRL | KMOD_LALT, kFastForward},
      {SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL | KMOD_LALT, kBack},
      {SDL_SCANCODE_RIGHTBRACKET, KMOD_LCTRL | KMOD_LALT, kForward},
      {SDL_SCANCODE_COMMA, KMOD_LCTRL | KMOD_LALT, kPreviousCycle},
      {SDL_SCANCODE_PERIOD, KMOD_LCTRL | KMOD_LALT, kNextCycle},
      {SDL_SCANCODE_L, KMOD_LCTRL | KMOD_LALT, kNextLanding},
      {SDL_SCANCODE_R, KMOD_LCTRL | KMOD_LALT, kRestart},
      {SDL_SCANCODE_9, KMOD_LCTRL | KMOD_LALT, kVolumeDown},
      {SDL_SCANCODE_0, KMOD_LCTRL | KMOD_LALT, kVolumeUp},
      {SDL_SCANCODE_V, KMOD_LCTRL | KMOD_LALT, kToggleRecording},
      // The same keys without both modifiers are the program's.
      {SDL_SCANCODE_RETURN, KMOD_NONE, std::nullopt},
      {SDL_SCANCODE_RETURN, KMOD_LCTRL | KMOD_LALT, std::nullopt},
      {SDL_SCANCODE_S, KMOD_LALT, std::nullopt},
      {SDL_SCANCODE_S, KMOD_LCTRL, std::nullopt},
      {SDL_SCANCODE_M, KMOD_NONE, std::nullopt},
      {SDL_SCANCODE_P, KMOD_LALT, std::nullopt},
      {SDL_SCANCODE_P, KMOD_NONE, std::nullopt},
      {SDL_SCANCODE_F, KMOD_LCTRL, std::nullopt},
      {SDL_SCANCODE_PAUSE, KMOD_LALT, std::nullopt},
      {SDL_SCANCODE_F1, KMOD_LCTRL | KMOD_LALT, std::nullopt},
      {SDL_SCANCODE_ESCAPE, KMOD_LCTRL | KMOD_LALT, std::nullopt},
      // Window managers keep Ctrl+Alt with the cursor keys for themselves.
      {SDL_SCANCODE_LEFT, KMOD_LCTRL | KMOD_LALT, std::nullopt},
      {SDL_SCANCODE_RIGHT, KMOD_LCTRL | KMOD_LALT, std::nullopt},
  };
  for (const Case& c : cases) {
    // SDL's own key codes, without a display: those of a US keyboard.
    EXPECT_EQ(host_hotkey_for(c.scancode, SDL_GetKeyFromScancode(c.scancode), c.modifiers),
              c.hotkey)
        << SDL_GetScancodeName(c.scancode) << " with modifiers " << std::hex << c.modifiers;
  }
}

// Two layouts as SDL gives them: the key codes of a few keys by place, and where a key code is.
struct Layout {
  std::vector<std::pair<SDL_Scancode, SDL_Keycode>> keys;  // the rest as on a US keyboard
  std::vector<SDL_Keycode> missing;                        // on no key (only with AltGr)
  SDL_Keycode at(SDL_Scancode scancode) const {
    for (const auto& [where, code] : keys) {
      if (where == scancode) return code;
    }
    return SDL_GetKeyFromScancode(scancode);
  }
};
const Layout* layout_in_use = nullptr;
SDL_Scancode where_in_layout(SDL_Keycode code) {
  for (const SDL_Keycode missing : layout_in_use->missing) {
    if (missing == code) return SDL_SCANCODE_UNKNOWN;
  }
  for (const auto& [where, key] : layout_in_use->keys) {
    if (key == code) return where;
  }
  return SDL_GetScancodeFromKey(code);
}

TEST(Hotkeys, GoByTheCharacterOnTheKeyOrByPlaceWhenTheLayoutHasNone) {
  using enum HostHotkey;
  constexpr Uint16 kCtrlAlt = KMOD_LCTRL | KMOD_LALT;
  const Layout azerty{{{SDL_SCANCODE_Q, 'a'},
                       {SDL_SCANCODE_A, 'q'},
                       {SDL_SCANCODE_SEMICOLON, 'm'},
                       {SDL_SCANCODE_M, ','},
                       {SDL_SCANCODE_COMMA, ';'},
                       {SDL_SCANCODE_PERIOD, ':'},
                       {SDL_SCANCODE_LEFTBRACKET, SDLK_CARET},
                       {SDL_SCANCODE_RIGHTBRACKET, '$'},
                       {SDL_SCANCODE_MINUS, ')'},
                       {SDL_SCANCODE_SLASH, '!'}},
                      {'[', ']', '-', '.'}};
  const Layout qwertz{{{SDL_SCANCODE_Y, 'z'},
                       {SDL_SCANCODE_Z, 'y'},
                       {SDL_SCANCODE_LEFTBRACKET, 0xFC},  // Ü
                       {SDL_SCANCODE_RIGHTBRACKET, '+'},
                       {SDL_SCANCODE_MINUS, 0xDF},  // ß
                       {SDL_SCANCODE_SLASH, '-'}},
                      {'[', ']', '='}};
  const struct {
    const Layout* layout;
    SDL_Scancode scancode;
    std::optional<HostHotkey> hotkey;
  } cases[] = {
      // AZERTY: the key labelled M mutes; the one at M's place on a US keyboard is ','.
      {&azerty, SDL_SCANCODE_SEMICOLON, kToggleMute},
      {&azerty, SDL_SCANCODE_M, kPreviousCycle},
      {&azerty, SDL_SCANCODE_COMMA, std::nullopt},  // ';': the program's
      {&azerty, SDL_SCANCODE_Q, std::nullopt},      // 'a'
      // '[', ']', '-' and '.' need Shift or AltGr: the keys at their US places.
      {&azerty, SDL_SCANCODE_LEFTBRACKET, kBack},
      {&azerty, SDL_SCANCODE_RIGHTBRACKET, kForward},
      {&azerty, SDL_SCANCODE_MINUS, kSlower},
      {&azerty, SDL_SCANCODE_PERIOD, kNextCycle},
      {&azerty, SDL_SCANCODE_9, kVolumeDown},  // SDL gives the digit row its digits
      // QWERTZ: '-' is where '/' is on a US keyboard; "[" needs AltGr, so Ü is Ctrl+Alt+[.
      {&qwertz, SDL_SCANCODE_SLASH, kSlower},
      {&qwertz, SDL_SCANCODE_MINUS, std::nullopt},  // ß: the program's
      {&qwertz, SDL_SCANCODE_LEFTBRACKET, kBack},
      {&qwertz, SDL_SCANCODE_EQUALS, kFaster},
      {&qwertz, SDL_SCANCODE_RIGHTBRACKET, kForward},  // '+', at the place of ']'
      {&qwertz, SDL_SCANCODE_Q, std::nullopt},
      {&qwertz, SDL_SCANCODE_Z, std::nullopt},       // 'y'
      {&qwertz, SDL_SCANCODE_RETURN, std::nullopt},  // Ctrl+Alt+Enter
  };
  for (const auto& c : cases) {
    layout_in_use = c.layout;
    EXPECT_EQ(host_hotkey_for(c.scancode, c.layout->at(c.scancode), kCtrlAlt, where_in_layout),
              c.hotkey)
        << SDL_GetScancodeName(c.scancode);
  }
  // Alt+Enter and Pause by place whatever the layout.
  layout_in_use = &azerty;
  EXPECT_EQ(host_hotkey_for(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, where_in_layout),
            kToggleFullscreen);
  EXPECT_EQ(host_hotkey_for(SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_NONE, where_in_layout), kPause);
  // Fast-forward lasts while the key labelled F is held, whatever is let go of first.
  layout_in_use = &qwertz;
  EXPECT_TRUE(is_hotkey_key(SDL_SCANCODE_F, 'f', kFastForward, where_in_layout));
  EXPECT_FALSE(is_hotkey_key(SDL_SCANCODE_G, 'g', kFastForward, where_in_layout));
  EXPECT_EQ(hotkey_character(hotkeys()[0]), 'p');
}

// A hotkey that the program could also read would be lost to it: every combination in the
// table is one the key map gives no key for, or one that holds both GRPH and CTRL (which the
// window never passes on for a hotkey), and no two entries share a combination.
TEST(Hotkeys, TheTableHasNoTwoEntriesOnOneCombinationAndEveryControlIsNamed) {
  std::set<std::tuple<int, bool, bool>> combinations;
  std::set<HostHotkey> named;
  for (const Hotkey& key : hotkeys()) {
    EXPECT_TRUE(
        combinations.insert({static_cast<SDL_Scancode>(key.usage), key.alt, key.ctrl}).second)
        << SDL_GetScancodeName(static_cast<SDL_Scancode>(key.usage));
    if (!key.alt && !key.ctrl) {
      EXPECT_FALSE(key_stroke_for(static_cast<SDL_Scancode>(key.usage), KMOD_NONE))
          << SDL_GetScancodeName(static_cast<SDL_Scancode>(key.usage));
    }
    if (!key.keys.empty()) {
      named.insert(key.hotkey);
      EXPECT_NE(hotkey_help().find(std::string(key.keys)), std::string::npos) << key.keys;
    }
  }
  EXPECT_EQ(named.size(), static_cast<std::size_t>(HostHotkey::kTimeline) + 1);
}

// The README and the manuals list the keys by hand: each key of the table (the window's
// and the page's, and the terminal's) is named in each, so that none misses one the
// program has.
TEST(Hotkeys, EveryKeyIsInTheReadmeAndTheManuals) {
  const auto read = [](const char* name) {
    std::ifstream file(std::string(DROPS_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  };
  // A manual as it reads once formatted: \- is a minus, \& nothing.
  const auto formatted = [&read](const char* name) {
    const std::string roff = read(name);
    std::string manual;
    for (std::size_t at = 0; at < roff.size(); ++at) {
      if (roff[at] == '\\' && at + 1 < roff.size() &&
          (roff[at + 1] == '-' || roff[at + 1] == '&')) {
        if (roff[++at] == '-') manual += '-';
      } else {
        manual += roff[at];
      }
    }
    return manual;
  };
  const std::string manual = formatted("data/drops.6");
  const std::string japanese_manual = formatted("data/drops.ja.6");
  const std::string readme = read("README.md");
  ASSERT_FALSE(manual.empty());
  ASSERT_FALSE(japanese_manual.empty());
  ASSERT_FALSE(readme.empty());
  // A mention of `keys` on its own, not part of a longer combination (F11 in Shift+F11).
  const auto mentions = [](const std::string& text, std::string_view keys) {
    const auto joins = [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '+';
    };
    for (std::size_t at = 0; (at = text.find(keys, at)) != std::string::npos; ++at) {
      const std::size_t end = at + keys.size();
      if ((at == 0 || !joins(text[at - 1])) && (end == text.size() || !joins(text[end])))
        return true;
    }
    return false;
  };
  std::vector<std::string_view> all;
  for (const Hotkey& key : hotkeys()) all.push_back(key.keys);
  for (const session::TerminalKey& key : session::terminal_hotkeys()) all.push_back(key.keys);
  for (const std::string_view keys : all) {
    EXPECT_TRUE(mentions(readme, keys)) << keys << " is not in README.md";
    EXPECT_TRUE(mentions(manual, keys)) << keys << " is not in data/drops.6";
    EXPECT_TRUE(mentions(japanese_manual, keys)) << keys << " is not in data/drops.ja.6";
  }
}

}  // namespace
}  // namespace drops::host
