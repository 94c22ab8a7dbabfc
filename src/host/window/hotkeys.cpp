// SPDX-License-Identifier: MIT
#include "host/window/hotkeys.h"

#include "host/system/language.h"

#include <cctype>
#include <utility>

namespace drops::host {

namespace {

// Whether `key` is the hotkey's key: the key carrying its character, or the key at its
// place when no key of the layout carries that character; by place for a key without one.
bool on_hotkey_key(const Hotkey& key, SDL_Scancode scancode, SDL_Keycode keycode,
                   LayoutLookup layout) {
  const SDL_Keycode character = hotkey_character(key);
  if (character == 0) return key.usage == scancode;
  if (keycode == character) return true;
  return key.usage == scancode && layout(character) == SDL_SCANCODE_UNKNOWN;
}

}  // namespace

SDL_Keycode hotkey_character(const Hotkey& hotkey) {
  const std::string_view keys = hotkey.keys;
  if (keys.size() < 2 || keys[keys.size() - 2] != '+') return 0;
  return static_cast<SDL_Keycode>(std::tolower(static_cast<unsigned char>(keys.back())));
}

std::optional<HostHotkey> host_hotkey_for(SDL_Scancode scancode, SDL_Keycode keycode,
                                          Uint16 modifiers, LayoutLookup layout) {
  const bool alt = (modifiers & KMOD_ALT) != 0;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  // The unnamed entries (the keypad's Enter) share a named one's combination by place.
  for (const Hotkey& key : hotkeys()) {
    if (key.alt != alt || key.ctrl != ctrl) continue;
    if (key.keys.empty() ? key.usage == scancode : on_hotkey_key(key, scancode, keycode, layout)) {
      return key.hotkey;
    }
  }
  return std::nullopt;
}

bool is_hotkey_key(SDL_Scancode scancode, SDL_Keycode keycode, HostHotkey hotkey,
                   LayoutLookup layout) {
  for (const Hotkey& key : hotkeys()) {
    if (key.hotkey == hotkey && !key.keys.empty() &&
        on_hotkey_key(key, scancode, keycode, layout)) {
      return true;
    }
  }
  return false;
}

std::string shown_action(std::string_view said) {
  // The two that carry a value: "speed 2x", "fast-forward 16x".
  constexpr std::pair<std::string_view, const char*> kWithValue[] = {
      {"speed ", N_("speed {}")}, {"fast-forward ", N_("fast-forward {}")}};
  for (const auto& [start, text] : kWithValue) {
    if (said.starts_with(start)) return tr_format(text, said.substr(start.size()));
  }
  return tr(said);
}

std::string translated_hotkey_help() {
  return hotkey_help([](std::string_view text) { return tr(text); });
}

}  // namespace drops::host
