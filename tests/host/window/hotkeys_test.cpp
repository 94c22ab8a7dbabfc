// The window's own keys: each control on its combination, none on a key the program reads,
// and every hotkey named for --help.
#include "host/window/hotkeys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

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
    EXPECT_EQ(host_hotkey_for(c.scancode, c.modifiers), c.hotkey)
        << SDL_GetScancodeName(c.scancode) << " with modifiers " << std::hex << c.modifiers;
  }
}

// A hotkey that the program could also read would be lost to it: every combination in the
// table is one the key map gives no key for, or one that holds both GRPH and CTRL (which the
// window never passes on for a hotkey), and no two entries share a combination.
TEST(Hotkeys, TheTableHasNoTwoEntriesOnOneCombinationAndEveryControlIsNamed) {
  std::set<std::tuple<int, bool, bool>> combinations;
  std::set<HostHotkey> named;
  for (const Hotkey& key : hotkeys()) {
    EXPECT_TRUE(combinations.insert({static_cast<SDL_Scancode>(key.usage), key.alt, key.ctrl}).second)
        << SDL_GetScancodeName(static_cast<SDL_Scancode>(key.usage));
    if (!key.alt && !key.ctrl) {
      EXPECT_FALSE(key_stroke_for(static_cast<SDL_Scancode>(key.usage), KMOD_NONE)) << SDL_GetScancodeName(static_cast<SDL_Scancode>(key.usage));
    }
    if (!key.keys.empty()) {
      named.insert(key.hotkey);
      EXPECT_NE(hotkey_help().find(std::string(key.keys)), std::string::npos) << key.keys;
    }
  }
  EXPECT_EQ(named.size(), static_cast<std::size_t>(HostHotkey::kShowKeys) + 1);
}

}  // namespace
}  // namespace drops::host
