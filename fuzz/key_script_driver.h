// The --keys script parser on arbitrary text. A good script gives one key per item, in
// time order, each a key the keyboard has; a bad one gives no keys and says which item is
// wrong; the same text always parses the same. Anything else aborts, for the fuzzer to
// report. Shared by the fuzz target and the regression tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "host/cli/key_script.h"
#include "platform/shift_jis.h"

namespace drops::fuzz {

[[noreturn]] inline void key_script_fault(const char* what) {
  std::fprintf(stderr, "fuzz fault: %s\n", what);
  std::abort();
}

inline void check_scripted_stroke(const platform::KeyStroke& stroke) {
  using platform::Key;
  switch (stroke.key) {
    case Key::kCharacter:
      if (stroke.trail != 0 && !platform::is_shift_jis_lead(stroke.character)) {
        key_script_fault("a pair without a lead byte");
      }
      if (stroke.trail == 0 && stroke.character < 0x20 && stroke.character != 0x1B) {
        key_script_fault("a control character other than Esc");
      }
      break;
    case Key::kFunction:
      if (stroke.number < 1 || stroke.number > 10) key_script_fault("a function key number");
      break;
    default:
      if (stroke.key > Key::kHelp) key_script_fault("no such key");
      break;
  }
  if (stroke.shift && stroke.key != Key::kFunction && stroke.key != Key::kHomeClear) {
    key_script_fault("shift with a key that takes none");
  }
}

inline void run_key_script(std::span<const std::uint8_t> bytes) {
  const std::string_view script(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const host::KeyScriptParse parse = host::parse_key_script(script);
  if (!(host::parse_key_script(script).keys == parse.keys)) key_script_fault("two parses differ");
  if (!parse.ok()) {
    if (!parse.keys.empty()) key_script_fault("keys from a bad script");
    if (!parse.error.starts_with("bad --keys item ")) key_script_fault("an error naming no item");
    return;
  }
  const auto items = script.empty() ? 0 : std::ranges::count(script, ',') + 1;
  if (static_cast<std::ptrdiff_t>(parse.keys.size()) != items)
    key_script_fault("keys not one per item");
  if (!std::is_sorted(parse.keys.begin(), parse.keys.end(),
                      [](const auto& a, const auto& b) { return a.at < b.at; })) {
    key_script_fault("keys out of time order");
  }
  for (const host::ScriptedKey& key : parse.keys) check_scripted_stroke(key.stroke);
}

}  // namespace drops::fuzz
