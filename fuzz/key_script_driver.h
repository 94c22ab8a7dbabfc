// SPDX-License-Identifier: MIT
// The --keys script parser on arbitrary text. A good script gives one key per item, in
// time order (and the end item after them all), each a key the keyboard has and the
// parser's tables allow, written back as the same key; a bad one gives no keys and says
// which item is wrong; the same text always parses the same. Anything else aborts, for the fuzzer
// to report. Shared by the fuzz target and the regression tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/cli/key_script.h"
#include "keyboard_stroke_check.h"

namespace drops::fuzz {

// A stroke from a script is one the keyboard has, one the parser's own tables allow, and
// one that its written form gives back.
inline void check_scripted_stroke(const machine::KeyStroke& stroke) {
  check_keyboard_stroke(stroke);
  if (!host::scripted_stroke_fault(stroke).empty()) {
    keys_fault(std::string(host::scripted_stroke_fault(stroke)).c_str());
  }
  const host::KeyScriptParse back = host::parse_key_script(host::format_key(stroke) + "@0");
  if (!back.ok() || back.keys.size() != 1 || !(back.keys[0].stroke == stroke)) {
    keys_fault("a key whose written form parses to another");
  }
}

inline void run_key_script(std::span<const std::uint8_t> bytes) {
  const std::string_view script(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const host::KeyScriptParse parse = host::parse_key_script(script);
  const host::KeyScriptParse again = host::parse_key_script(script);
  if (!(again.keys == parse.keys) || again.end != parse.end) keys_fault("two parses differ");
  if (!parse.ok()) {
    if (!parse.keys.empty()) keys_fault("keys from a bad script");
    if (!parse.error.starts_with("item ")) keys_fault("an error naming no item");
    return;
  }
  // One key per item but the end item (end@SECONDS), which comes after every key.
  const auto items = script.empty() ? 0 : std::ranges::count(script, ',') + 1;
  if (static_cast<std::ptrdiff_t>(parse.keys.size()) != items - (parse.end ? 1 : 0)) {
    keys_fault("keys not one per item");
  }
  if (parse.end && !parse.keys.empty() && parse.keys.back().at > *parse.end) {
    keys_fault("a key after the end");
  }
  if (!std::is_sorted(parse.keys.begin(), parse.keys.end(),
                      [](const auto& a, const auto& b) { return a.at < b.at; })) {
    keys_fault("keys out of time order");
  }
  for (const host::ScriptedKey& key : parse.keys) check_scripted_stroke(key.stroke);
}

}  // namespace drops::fuzz
