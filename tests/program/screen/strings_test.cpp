// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "program/numeric/runtime_error.h"
#include "program/screen/strings.h"

namespace drops::screen {
namespace {

std::vector<std::uint8_t> bytes_of(const TemporaryString& string) {
  return {string.bytes().begin(), string.bytes().end()};
}

class StringsTest : public ::testing::Test {
 protected:
  machine::Machine machine;
  StringSpace strings{machine};
};

TEST_F(StringsTest, OneCharStringGivesOneByteOrAShiftJisPair) {
  struct Case {
    std::int32_t code;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {0, {0x00}},
      {27, {0x1B}},
      {255, {0xFF}},
      {256, {0x81, 0x40}},
      {256 + 62, {0x81, 0x7E}},
      {256 + 63, {0x81, 0x80}},
      {256 + 187, {0x81, 0xFC}},
      {256 + 188, {0x82, 0x40}},
      {256 + 30 * 188, {0x9F, 0x40}},
      {256 + 31 * 188, {0xE0, 0x40}},
      {11535, {0xFC, 0xFC}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bytes_of(one_char_string(strings, c.code)), c.bytes) << c.code;
  }
  EXPECT_EQ(strings.temporaries(), 0);
}

TEST_F(StringsTest, OneCharStringRefusesCodesOutsideTheTable) {
  for (std::int32_t code : {-1, -256, 11536, 65535}) {
    try {
      one_char_string(strings, code);
      ADD_FAILURE() << code;
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.number, 5) << code;
    }
  }
  EXPECT_EQ(strings.temporaries(), 0);
}

TEST_F(StringsTest, TwentyTemporariesAtOnceAndTheTwentyFirstIsError16) {
  std::vector<TemporaryString> held;
  for (int i = 0; i < StringSpace::kMaxTemporaries; ++i)
    held.push_back(one_char_string(strings, 65));
  EXPECT_EQ(strings.temporaries(), 20);
  try {
    one_char_string(strings, 65);
    ADD_FAILURE() << "a 21st temporary";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.number, 16);
  }
  // The shared empty string takes no place.
  TemporaryString empty;
  EXPECT_FALSE(empty.holds_place());

  ByteString variable;
  assign_string(strings, std::move(held.back()), variable);
  held.pop_back();
  EXPECT_EQ(strings.temporaries(), 19);
  EXPECT_TRUE(strings_equal(strings, std::move(held.back()), variable));
  held.pop_back();
  EXPECT_EQ(strings.temporaries(), 18);
  held.clear();
  EXPECT_EQ(strings.temporaries(), 0);
}

TEST_F(StringsTest, PollingForeverLeavesNoStorageBehind) {
  ByteString key_text;
  for (int cycle = 0; cycle < 1000; ++cycle) {
    assign_string(strings, one_char_string(strings, 'a'), key_text);
    EXPECT_FALSE(strings_equal(strings, one_char_string(strings, 27), key_text));
  }
  EXPECT_EQ(strings.temporaries(), 0);
  EXPECT_EQ(key_text, ByteString("a"));
}

TEST_F(StringsTest, DiscardedTemporariesReleaseNothingLater) {
  std::optional<TemporaryString> left_behind = one_char_string(strings, 1);
  strings.discard_temporaries();
  EXPECT_EQ(strings.temporaries(), 0);
  TemporaryString fresh = one_char_string(strings, 2);
  left_behind.reset();
  EXPECT_EQ(strings.temporaries(), 1);
}

TEST_F(StringsTest, StringsEqualComparesBytesAndLengths) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},      {"", "\x1b", false}, {"\x1b", "\x1b", true},
      {"ab", "a", false},  {"a", "ab", false},  {std::string("\0;", 2), "\x1b", false},
      {"ab", "ac", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strings_equal(strings, ByteString(c.a), ByteString(c.b)), c.equal)
        << ::testing::PrintToString(c.a) << " " << ::testing::PrintToString(c.b);
  }
  ByteString esc("\x1b");
  EXPECT_TRUE(strings_equal(strings, one_char_string(strings, 27), esc));
  EXPECT_FALSE(strings_equal(strings, one_char_string(strings, 27), ByteString()));
  EXPECT_FALSE(strings_equal(strings, TemporaryString(), one_char_string(strings, 27)));
  EXPECT_EQ(strings.temporaries(), 0);
}

TEST_F(StringsTest, AssignCopiesAVariableAndMovesATemporary) {
  ByteString source("PRESS");
  ByteString destination("old");
  assign_string(strings, source, destination);
  EXPECT_EQ(destination, source);
  assign_string(strings, TemporaryString(), destination);
  EXPECT_EQ(destination.length(), 0);
}

}  // namespace
}  // namespace drops::screen
