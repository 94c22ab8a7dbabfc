#include "host/cli/key_script.h"

#include <gtest/gtest.h>

#include "host/key_stroke_print.h"
#include "platform/machine.h"

namespace drops::host {
namespace {

using platform::Cycles;
using platform::kCyclesPerSecond;
using platform::Key;
using platform::KeyStroke;

KeyStroke character(std::uint8_t code) {
  return {.character = code};
}
KeyStroke function(std::uint8_t number, bool shift = false) {
  return {.key = Key::kFunction, .number = number, .shift = shift};
}

struct GoodScript {
  std::string_view script;
  std::vector<ScriptedKey> keys;
};

TEST(KeyScript, GoodScriptsGiveTheirKeysInTimeOrder) {
  const GoodScript cases[] = {
      {"", {}},
      {"esc@0", {{0, character(0x1B)}}},
      {"a@1.5,A@2", {{12'000'000, character('a')}, {16'000'000, character('A')}}},
      {"comma@1,at@1,space@1,@@1,+@1",
       {{8'000'000, character(',')},
        {8'000'000, character('@')},
        {8'000'000, character(' ')},
        {8'000'000, character('@')},
        {8'000'000, character('+')}}},
      // Sorted stably by time: the two keys at 1 s keep their order.
      {"x@3,y@1,z@1",
       {{8'000'000, character('y')}, {8'000'000, character('z')}, {24'000'000, character('x')}}},
      {"f1@0,F10@0,shift+f1@0,SHIFT+f10@0",
       {{0, function(1)}, {0, function(10)}, {0, function(1, true)}, {0, function(10, true)}}},
      {"up@0,down@0,left@0,right@0,ins@0,del@0,rollup@0,rolldown@0,home@0,shift+home@0,help@0",
       {{0, {.key = Key::kUp}},
        {0, {.key = Key::kDown}},
        {0, {.key = Key::kLeft}},
        {0, {.key = Key::kRight}},
        {0, {.key = Key::kInsert}},
        {0, {.key = Key::kDelete}},
        {0, {.key = Key::kRollUp}},
        {0, {.key = Key::kRollDown}},
        {0, {.key = Key::kHomeClear}},
        {0, {.key = Key::kHomeClear, .shift = true}},
        {0, {.key = Key::kHelp}}}},
      {"grph+esc@0,ctrl+c@0,ctrl+grph+del@0,grph+shift+f2@0,ctrl++@0",
       {{0, {.character = 0x1B, .grph = true}},
        {0, {.character = 'c', .ctrl = true}},
        {0, {.key = Key::kDelete, .grph = true, .ctrl = true}},
        {0, {.key = Key::kFunction, .number = 2, .shift = true, .grph = true}},
        {0, {.character = '+', .ctrl = true}}}},
      // Control characters by name or by their byte, and a Shift-JIS pair by its bytes.
      {"enter@0,tab@0,bs@0,x13@0,X7f@0,x82A0@0",
       {{0, character(0x0D)},
        {0, character(0x09)},
        {0, character(0x08)},
        {0, character(0x13)},
        {0, character(0x7F)},
        {0, {.character = 0x82, .trail = 0xA0}}}},
      // Shift-JIS characters given in UTF-8: a kanji is two bytes, a half-width kana one.
      {"何@0,ｱ@0", {{0, {.character = 0x89, .trail = 0xBD}}, {0, character(0xB1)}}},
      // Times: whole seconds, fractions rounded to the nearest cycle (1/8 us), halves up.
      {"a@.5,a@7.,a@0.0000000624,a@0.0000000625,a@0.000000062500000000000001",
       {{0, character('a')},
        {1, character('a')},
        {1, character('a')},
        {4'000'000, character('a')},
        {56'000'000, character('a')}}},
  };
  for (const GoodScript& good : cases) {
    const KeyScriptParse parse = parse_key_script(good.script);
    EXPECT_TRUE(parse.ok()) << good.script << ": " << parse.error;
    EXPECT_EQ(parse.keys, good.keys) << good.script;
  }
}

TEST(KeyScript, BadItemsAreNamedInTheError) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a", "bad --keys item 1 \"a\": no '@SECONDS' after the key"},
      {"a@1,",
       "bad --keys item 2 \"\": empty item (a comma too many? the ',' key is written "
       "comma)"},
      {",@1",
       "bad --keys item 1 \"\": empty item (a comma too many? the ',' key is written "
       "comma)"},
      {"@1", "bad --keys item 1 \"@1\": no key before '@'"},
      {"a@", "bad --keys item 1 \"a@\": no time after '@'"},
      {"a@1,xfer@2", "bad --keys item 2 \"xfer@2\": unknown key \"xfer\""},
      {"f11@1", "bad --keys item 1 \"f11@1\": unknown key \"f11\""},
      {" a@1", "bad --keys item 1 \" a@1\": unknown key \" a\""},
      {"\t@1", "bad --keys item 1 \"\\x09@1\": unknown key \"\\x09\""},  // shown escaped
      {"ctrl+@1", "bad --keys item 1 \"ctrl+@1\": unknown key \"ctrl+\""},
      {"grph+grph+a@1", "bad --keys item 1 \"grph+grph+a@1\": \"grph+\" given twice"},
      {"shift+a@1", "bad --keys item 1 \"shift+a@1\": shift+ goes only with f1..f10 and home"},
      {"shift+esc@1", "bad --keys item 1 \"shift+esc@1\": shift+ goes only with f1..f10 and home"},
      {"a@-1",
       "bad --keys item 1 \"a@-1\": bad time \"-1\" (seconds, a decimal number such as "
       "1.5)"},
      {"a@inf",
       "bad --keys item 1 \"a@inf\": bad time \"inf\" (seconds, a decimal number such "
       "as 1.5)"},
      {"a@1e3",
       "bad --keys item 1 \"a@1e3\": bad time \"1e3\" (seconds, a decimal number such "
       "as 1.5)"},
      {"a@1.2.3",
       "bad --keys item 1 \"a@1.2.3\": bad time \"1.2.3\" (seconds, a decimal number "
       "such as 1.5)"},
      {"a@.",
       "bad --keys item 1 \"a@.\": bad time \".\" (seconds, a decimal number such as "
       "1.5)"},
      {"a@99999999999999999999",
       "bad --keys item 1 \"a@99999999999999999999\": time \"99999999999999999999\" is too large"},
      {"a@1@2", "bad --keys item 1 \"a@1@2\": unknown key \"a@1\""},
      // A pair starts with a Shift-JIS lead byte, as the keyboard gives no other.
      {"x4142@1", "bad --keys item 1 \"x4142@1\": unknown key \"x4142\""},
      {"x8100@1", "bad --keys item 1 \"x8100@1\": unknown key \"x8100\""},
  };
  for (const auto& [script, message] : cases) {
    const KeyScriptParse parse = parse_key_script(script);
    EXPECT_FALSE(parse.ok()) << script;
    EXPECT_EQ(parse.error, message) << script;
    EXPECT_TRUE(parse.keys.empty()) << script;
  }
}

TEST(KeyScript, EveryParsedKeyPassesTheTablesChecksAndReadsBackTheSame) {
  const KeyScriptParse parse = parse_key_script(
      "a@0,esc@0,enter@0,tab@0,bs@0,x00@0,x13@0,xFF@0,x82A0@0,何@0,shift+f10@0,shift+home@0,"
      "ctrl+grph+help@0,grph+comma@0,ctrl+x7F@0");
  ASSERT_TRUE(parse.ok()) << parse.error;
  for (const ScriptedKey& key : parse.keys) {
    EXPECT_EQ(scripted_stroke_fault(key.stroke), "") << format_key(key.stroke);
    const KeyScriptParse back = parse_key_script(format_key(key.stroke) + "@0");
    ASSERT_EQ(back.keys.size(), 1u) << format_key(key.stroke) << ": " << back.error;
    EXPECT_EQ(back.keys[0].stroke, key.stroke) << format_key(key.stroke);
  }
  const std::pair<KeyStroke, std::string_view> faults[] = {
      {{.character = 0x41, .trail = 0x42}, "a pair without a Shift-JIS lead byte"},
      {{.key = Key::kFunction, .number = 11}, "a key that has no name"},
      {{.character = 'a', .shift = true}, "shift with a key that takes none"},
      {{.key = Key::kUp, .shift = true}, "shift with a key that takes none"},
  };
  for (const auto& [stroke, fault] : faults) EXPECT_EQ(scripted_stroke_fault(stroke), fault);
}

TEST(KeyScript, LargestTimeThatFitsIsAccepted) {
  const Cycles whole_seconds = platform::kNever / kCyclesPerSecond - 1;
  const KeyScriptParse parse =
      parse_key_script("a@" + std::to_string(whole_seconds) + ".999999999999");
  ASSERT_TRUE(parse.ok()) << parse.error;
  EXPECT_EQ(parse.keys[0].at, (whole_seconds + 1) * kCyclesPerSecond);
}

TEST(KeyScript, AppliedScriptPressesItsKeysAtTheirTimesAndClosesTheInput) {
  platform::Machine machine;
  apply_key_script(machine, parse_key_script("b@0.002,a@0.001,f1@0.002").keys);
  EXPECT_FALSE(machine.keyboard().no_key_can_come());
  machine.charge(platform::seconds_to_cycles(0.0015));
  EXPECT_EQ(machine.keyboard().keys_waiting(), 1);
  machine.charge(platform::seconds_to_cycles(0.001));
  ASSERT_EQ(machine.keyboard().keys_waiting(), 3);
  EXPECT_EQ(machine.keyboard().take(), character('a'));
  EXPECT_EQ(machine.keyboard().take(), character('b'));
  EXPECT_EQ(machine.keyboard().take(), function(1));
  EXPECT_TRUE(machine.keyboard().no_key_can_come());
}

TEST(KeyScript, EmptyScriptIsAKeyboardNeverTouched) {
  platform::Machine machine;
  apply_key_script(machine, parse_key_script("").keys);
  EXPECT_TRUE(machine.keyboard().no_key_can_come());
}

}  // namespace
}  // namespace drops::host
