// Key recordings: every key a keyboard can get is written so that --keys reads it back as
// the same key at the same clock cycle.
#include <gtest/gtest.h>

#include "host/cli/key_script.h"
#include "host/key_stroke_print.h"

namespace drops::host {
namespace {

using platform::Key;
using platform::KeyStroke;

TEST(KeyRecording, EveryKeyAndTimeReadsBackTheSame) {
  const KeyStroke strokes[] = {
      {.character = 'a'},
      {.character = 'Z', .grph = true},
      {.character = 'x', .ctrl = true},
      {.character = 0x1B},
      {.character = 0x0D},
      {.character = 0x09},
      {.character = 0x08},
      {.character = ' '},
      {.character = ','},
      {.character = '@'},
      {.character = '#'},
      {.character = 0x01},
      {.character = 0x7F},
      {.character = 0xB1},                 // half-width katakana
      {.character = 0x82, .trail = 0xA0},  // a Shift-JIS pair
      {.character = 0x81, .trail = 0x7F},  // a pair that is no character
      {.key = Key::kFunction, .number = 10, .shift = true},
      {.key = Key::kHomeClear, .shift = true, .ctrl = true},
      {.key = Key::kRollUp, .grph = true},
      {.key = Key::kHelp},
  };
  std::vector<ScriptedKey> keys;
  platform::Cycles at = 0;
  for (const KeyStroke& stroke : strokes) {
    at = at * 3 + 12'345'677;  // no round number of seconds
    keys.push_back({at, stroke});
  }
  const std::string text = format_key_recording(keys);
  const KeyScriptParse parse = parse_key_script(script_of_file(text));
  ASSERT_TRUE(parse.ok()) << parse.error << "\n" << text;
  EXPECT_EQ(parse.keys, keys) << text;
}

TEST(KeyRecording, TimesHaveTheDecimalsThatNameTheirCycle) {
  EXPECT_EQ(format_seconds(0), "0");
  EXPECT_EQ(format_seconds(8'000'000), "1");
  EXPECT_EQ(format_seconds(12'000'000), "1.5");
  EXPECT_EQ(format_seconds(8'000'001), "1.000000125");
  EXPECT_EQ(format_seconds(5'703'233'919), "712.904239875");
  // SHIFT where the program's table gives it no meaning is left out.
  EXPECT_EQ(format_key({.key = Key::kUp, .shift = true}), "up");
  EXPECT_EQ(script_of_file("# a comment\r\na@1\n\n  b@2 , c@3\nesc@4"), "a@1,b@2 , c@3,esc@4");
}

}  // namespace
}  // namespace drops::host
