// SPDX-License-Identifier: MIT
#include "host/cli/key_script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/key_stroke_print.h"
#include "machine/machine.h"
#include "session/limits.h"

namespace drops::host {
namespace {

using machine::Cycles;
using machine::kCyclesPerSecond;
using machine::Key;
using machine::KeyStroke;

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
      // The printable range's edges as bare keys.
      {" @1,~@1,!@1,}@1",
       {{8'000'000, character(' ')},
        {8'000'000, character('~')},
        {8'000'000, character('!')},
        {8'000'000, character('}')}}},
      // Keys at one time keep their order.
      {"y@1,z@1,x@3",
       {{8'000'000, character('y')}, {8'000'000, character('z')}, {24'000'000, character('x')}}},
      // xHH any byte, xHHHH a Shift-JIS pair.
      {"x01@0,xff@0,x8140@0,XFCFC@0,x9f7e@0,xE080@0",
       {{0, character(0x01)},
        {0, character(0xFF)},
        {0, {.character = 0x81, .trail = 0x40}},
        {0, {.character = 0xFC, .trail = 0xFC}},
        {0, {.character = 0x9F, .trail = 0x7E}},
        {0, {.character = 0xE0, .trail = 0x80}}}},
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
      {"xfer@0,NFER@0,grph+xfer@0,ctrl+nfer@0",
       {{0, {.key = Key::kXfer}},
        {0, {.key = Key::kNfer}},
        {0, {.key = Key::kXfer, .grph = true}},
        {0, {.key = Key::kNfer, .ctrl = true}}}},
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
      {"a@0.0000000624,a@0.0000000625,a@0.000000062500000000000001,a@.5,a@7.",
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
      {"a", "item 1 \"a\": no '@SECONDS' after the key"},
      {"a@1,",
       "item 2 \"\": empty item (a comma too many? the ',' key is written "
       "comma)"},
      {",@1",
       "item 1 \"\": empty item (a comma too many? the ',' key is written "
       "comma)"},
      {"@1", "item 1 \"@1\": no key before '@'"},
      {"a@", "item 1 \"a@\": no time after '@'"},
      {"a@1,kana@2", "item 2 \"kana@2\": unknown key \"kana\""},
      {"f11@1", "item 1 \"f11@1\": unknown key \"f11\""},
      {" a@1", "item 1 \" a@1\": unknown key \" a\""},
      {"\t@1", "item 1 \"\\x09@1\": unknown key \"\\x09\""},    // shown escaped
      {"\x1f@1", "item 1 \"\\x1F@1\": unknown key \"\\x1F\""},  // just outside the range
      {"\x7f@1", "item 1 \"\\x7F@1\": unknown key \"\\x7F\""},
      {"ctrl+@1", "item 1 \"ctrl+@1\": unknown key \"ctrl+\""},
      {"grph+grph+a@1", "item 1 \"grph+grph+a@1\": \"grph+\" given twice"},
      {"shift+a@1", "item 1 \"shift+a@1\": shift+ goes only with f1..f10 and home"},
      {"shift+esc@1", "item 1 \"shift+esc@1\": shift+ goes only with f1..f10 and home"},
      {"a@-1",
       "item 1 \"a@-1\": bad time \"-1\" (seconds, a decimal number such as "
       "1.5)"},
      {"a@inf",
       "item 1 \"a@inf\": bad time \"inf\" (seconds, a decimal number such "
       "as 1.5)"},
      {"a@1e3",
       "item 1 \"a@1e3\": bad time \"1e3\" (seconds, a decimal number such "
       "as 1.5)"},
      {"a@1.2.3",
       "item 1 \"a@1.2.3\": bad time \"1.2.3\" (seconds, a decimal number "
       "such as 1.5)"},
      {"a@.",
       "item 1 \"a@.\": bad time \".\" (seconds, a decimal number such as "
       "1.5)"},
      {"a@99999999999999999999",
       "item 1 \"a@99999999999999999999\": time \"99999999999999999999\" is past 86400 (24 "
       "hours), the latest time a run takes"},
      {"a@1@2", "item 1 \"a@1@2\": unknown key \"a@1\""},
      {"a@2,b@1",
       "item 2 \"b@1\": at 1 s, before the key before it (at 2 s); keys go in time order"},
      {"x@0.5,y@0.5,z@0.25",
       "item 3 \"z@0.25\": at 0.25 s, before the key before it (at 0.5 s); keys go in time "
       "order"},
      {"x8100@1",
       "item 1 \"x8100@1\": unknown key \"x8100\" (xHHHH is a Shift-JIS pair: a lead byte "
       "81..9F or E0..FC, a trail byte 40..7E or 80..FC)"},
      {"x41a0@1",
       "item 1 \"x41a0@1\": unknown key \"x41a0\" (xHHHH is a Shift-JIS pair: a lead byte "
       "81..9F or E0..FC, a trail byte 40..7E or 80..FC)"},
      {"x817f@1",
       "item 1 \"x817f@1\": unknown key \"x817f\" (xHHHH is a Shift-JIS pair: a lead byte "
       "81..9F or E0..FC, a trail byte 40..7E or 80..FC)"},
      {"x1@1", "item 1 \"x1@1\": unknown key \"x1\""},
      {"x4142@1",
       "item 1 \"x4142@1\": unknown key \"x4142\" (xHHHH is a Shift-JIS pair: a lead byte "
       "81..9F or E0..FC, a trail byte 40..7E or 80..FC)"},
      {"end@2,a@3", "item 2 \"a@3\": after the end (end@2)"},
      {"a@3,end@2", "item 2 \"end@2\": before the last key (at 3 s)"},
      {"end@x", "item 1 \"end@x\": bad time \"x\" (seconds, a decimal number such as 1.5)"},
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
      {{.character = 0x41, .trail = 0x42},
       "a pair that is not a Shift-JIS lead byte and trail byte"},
      {{.character = 0x81, .trail = 0x7F},
       "a pair that is not a Shift-JIS lead byte and trail byte"},
      {{.key = Key::kFunction, .number = 11}, "a key that has no name"},
      {{.character = 'a', .shift = true}, "shift with a key that takes none"},
      {{.key = Key::kUp, .shift = true}, "shift with a key that takes none"},
  };
  for (const auto& [stroke, fault] : faults) EXPECT_EQ(scripted_stroke_fault(stroke), fault);
}

TEST(KeyScript, AFileHasItemsOnLinesWithCommentsAndSaysTheLineOfAMistake) {
  const KeyScriptParse good = parse_key_script_file(
      "\xEF\xBB\xBF# drops key recording\r\n"
      "a@1\n"
      "\n"
      "  b@2 , c@3,\n"  // blanks around items, a comma at the line's end
      "esc@4 # the end\n"
      "#@5,x@5\t# '#' opening the line: a comment\n"
      "d@6,#@7\n");  // '#' after a comma: the key
  ASSERT_TRUE(good.ok()) << good.error;
  const std::vector<ScriptedKey> keys = {
      {8'000'000, character('a')},   {16'000'000, character('b')}, {24'000'000, character('c')},
      {32'000'000, character(0x1B)}, {48'000'000, character('d')}, {56'000'000, character('#')}};
  EXPECT_EQ(good.keys, keys);

  const std::pair<std::string_view, std::string_view> bad[] = {
      {"a@1\nb@2\n\n# x\nc@3,d\n", "5: \"d\": no '@SECONDS' after the key"},
      {"a@1\nb@2,,c@3\n", "2: \"\": empty item (a comma too many? the ',' key is written comma)"},
      {"a@1\nb@0.5\n",
       "2: \"b@0.5\": at 0.5 s, before the key before it (at 1 s); keys go in time order"},
      {"a@1 b@2\n", "1: \"a@1 b@2\": unknown key \"a@1 b\""},
  };
  for (const auto& [text, message] : bad) {
    const KeyScriptParse parse = parse_key_script_file(text);
    EXPECT_EQ(parse.error, message) << text;
    EXPECT_TRUE(parse.keys.empty()) << text;
  }
}

// A recording's end and console come back from its file; format and parse agree.
TEST(KeyScript, ARecordingKeepsTheHostsEndAndTheConsole) {
  const std::vector<ScriptedKey> keys = {{8'000'000, character('a')}};
  const std::string text =
      format_key_recording(keys, 20'000'001, console_description(/*stdout_is_console=*/false));
  const KeyScriptParse parse = parse_key_script_file(text);
  ASSERT_TRUE(parse.ok()) << parse.error;
  EXPECT_EQ(parse.keys, keys);
  EXPECT_EQ(parse.end, std::optional<machine::Cycles>(20'000'001));
  EXPECT_EQ(parse.console, "standard output redirected");
  EXPECT_EQ(parse_key_script("a@1,end@1").end, std::optional<machine::Cycles>(8'000'000));
}

// Every time is at most 24 hours: the latest is accepted to the cycle, the cycle after not.
TEST(KeyScript, TimesUpToTheLatestAreAccepted) {
  const KeyScriptParse latest = parse_key_script("a@86400.00000006");  // rounds down to it
  ASSERT_TRUE(latest.ok()) << latest.error;
  EXPECT_EQ(latest.keys[0].at, session::limits::kLatestTime);
  for (const char* late : {"a@86400.0000001", "a@86401", "end@86400.5"}) {
    const KeyScriptParse parse = parse_key_script(late);
    EXPECT_THAT(parse.error, testing::HasSubstr("is past 86400 (24 hours)")) << late;
  }
}

TEST(KeyScript, AppliedScriptPressesItsKeysAtTheirTimesAndClosesTheInput) {
  machine::Machine machine;
  apply_key_script(machine, parse_key_script("a@0.001,b@0.002,f1@0.002").keys);
  EXPECT_FALSE(machine.keyboard().no_key_can_come());
  machine.charge(machine::seconds_to_cycles(0.0015));
  EXPECT_EQ(machine.keyboard().keys_waiting(), 1);
  machine.charge(machine::seconds_to_cycles(0.001));
  ASSERT_EQ(machine.keyboard().keys_waiting(), 3);
  EXPECT_EQ(machine.keyboard().take(), character('a'));
  EXPECT_EQ(machine.keyboard().take(), character('b'));
  EXPECT_EQ(machine.keyboard().take(), function(1));
  EXPECT_TRUE(machine.keyboard().no_key_can_come());
}

TEST(KeyScript, EmptyScriptIsAKeyboardNeverTouched) {
  machine::Machine machine;
  apply_key_script(machine, parse_key_script("").keys);
  EXPECT_TRUE(machine.keyboard().no_key_can_come());
}

// A page's link: its keys= decoded as the page decodes them, the query's before the
// fragment's; text that is no link is left to the script parser.
TEST(KeyScript, APagesLinkGivesTheScriptThePageReads) {
  const struct {
    std::string_view text;
    std::optional<std::string> script;
    bool refused;
  } cases[] = {
      {"https://example.org/drops/?keys=a%401.5%2Cesc%403", "a@1.5,esc@3", false},
      {"http://localhost:8000/?speed=2&keys=grph%2Bctrl%2Bx@2&t=1", "grph+ctrl+x@2", false},
      {"https://example.org/#keys=a@1,b@2", "a@1,b@2", false},
      {"https://example.org/?keys=a@1#keys=b@2", "a@1", false},
      {"#keys=x41@1", "x41@1", false},
      {"?keys=", "", false},
      {"https://example.org/?keys=a+b", "a b", false},  // + is a space, as the page reads it
      {"https://example.org/?speed=2", std::nullopt, true},
      {"https://example.org/?keys=a%4", std::nullopt, true},
      {"a@1,b@2", std::nullopt, false},
      {"#@1", std::nullopt, false},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(key_script_of_link(c.text, error), c.script) << c.text;
    EXPECT_EQ(!error.empty(), c.refused) << c.text << ": " << error;
  }
}

}  // namespace
}  // namespace drops::host
