// SPDX-License-Identifier: MIT
#include "host/terminal/console_encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace drops::host {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// "何かキーを押してください" in Shift-JIS.
const std::vector<std::uint8_t> kPromptShiftJis = {0x89, 0xBD, 0x82, 0xA9, 0x83, 0x4C, 0x81, 0x5B,
                                                   0x82, 0xF0, 0x89, 0x9F, 0x82, 0xB5, 0x82, 0xC4,
                                                   0x82, 0xAD, 0x82, 0xBE, 0x82, 0xB3, 0x82, 0xA2};
constexpr std::string_view kPromptUtf8 = "何かキーを押してください";

TEST(ConsoleEncoding, AsciiPassesThroughWithBackslashAndTilde) {
  EXPECT_EQ(to_utf8_cp932(bytes_of("C:\\DOS~1\r\n")), "C:\\DOS~1\r\n");
  EXPECT_EQ(utf8_to_cp932("\\~"), "\\~");
}

TEST(ConsoleEncoding, MessageRoundTrips) {
  EXPECT_EQ(to_utf8_cp932(kPromptShiftJis), kPromptUtf8);
  const std::optional<std::string> back = utf8_to_cp932(kPromptUtf8);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(bytes_of(*back), kPromptShiftJis);
}

TEST(ConsoleEncoding, HalfWidthKatakanaIsOneByte) {
  EXPECT_EQ(to_utf8_cp932(std::vector<std::uint8_t>{0xB1}), "ｱ");
  EXPECT_EQ(utf8_to_cp932("ｱ"), "\xB1");
}

TEST(ConsoleEncoding, LeadByteAtTheEndOfAChunkCompletesWithTheNext) {
  ConsoleEncoder encoder;
  std::string text;
  // One byte at a time, as the console's fast output writes them.
  for (std::uint8_t byte : kPromptShiftJis) text += encoder.feed(std::span(&byte, 1));
  text += encoder.finish();
  EXPECT_EQ(text, kPromptUtf8);
}

TEST(ConsoleEncoding, BadBytesBecomeReplacementCharacters) {
  // A lead byte followed by a byte that cannot follow it, then a lead byte left at the end.
  ConsoleEncoder encoder;
  std::string text = encoder.feed(std::vector<std::uint8_t>{'A', 0x89, 0x0D, 'B', 0x82});
  EXPECT_EQ(text, "A\xEF\xBF\xBD\rB");
  EXPECT_EQ(encoder.finish(), "\xEF\xBF\xBD");
  EXPECT_EQ(encoder.feed(bytes_of("ok")), "ok");
}

TEST(ConsoleEncoding, Utf8WithoutShiftJisFormIsRefused) {
  EXPECT_FALSE(utf8_to_cp932("😀").has_value());
  EXPECT_FALSE(utf8_to_cp932("\xE4\xBD").has_value());  // cut-off UTF-8
  EXPECT_FALSE(utf8_to_cp932("\xFF").has_value());
}

}  // namespace
}  // namespace drops::host
