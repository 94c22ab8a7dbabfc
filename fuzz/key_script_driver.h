// The --keys script parser on arbitrary text. A good script gives one key per item, in
// time order, each a key the keyboard has; a bad one gives no keys and says which item is
// wrong; the same text always parses the same. Anything else aborts, for the fuzzer to
// report. Shared by the fuzz target and the regression tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/cli/key_script.h"
#include "keyboard_stroke_check.h"

namespace drops::fuzz {

// A stroke from a script is also one a person types: no control character but Esc, and
// Shift only with the keys that take it.
inline void check_scripted_stroke(const platform::KeyStroke& stroke) {
  using platform::Key;
  check_keyboard_stroke(stroke);
  if (stroke.key == Key::kCharacter && stroke.trail == 0 && stroke.character < 0x20 &&
      stroke.character != 0x1B) {
    keys_fault("a control character other than Esc");
  }
  if (stroke.shift && stroke.key != Key::kFunction && stroke.key != Key::kHomeClear) {
    keys_fault("shift with a key that takes none");
  }
}

inline void run_key_script(std::span<const std::uint8_t> bytes) {
  const std::string_view script(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const host::KeyScriptParse parse = host::parse_key_script(script);
  if (!(host::parse_key_script(script).keys == parse.keys)) keys_fault("two parses differ");
  if (!parse.ok()) {
    if (!parse.keys.empty()) keys_fault("keys from a bad script");
    if (!parse.error.starts_with("item ")) keys_fault("an error naming no item");
    return;
  }
  const auto items = script.empty() ? 0 : std::ranges::count(script, ',') + 1;
  if (static_cast<std::ptrdiff_t>(parse.keys.size()) != items) keys_fault("keys not one per item");
  if (!std::is_sorted(parse.keys.begin(), parse.keys.end(),
                      [](const auto& a, const auto& b) { return a.at < b.at; })) {
    keys_fault("keys out of time order");
  }
  for (const host::ScriptedKey& key : parse.keys) check_scripted_stroke(key.stroke);
}

}  // namespace drops::fuzz
