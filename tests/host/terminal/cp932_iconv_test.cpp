// SPDX-License-Identifier: MIT
// The program's own CP932 conversion against glibc's iconv "CP932", which the console's
// text went through before: every byte and every pair of bytes fed as a stream, random
// streams in random chunks, and every Unicode character (and ill-formed UTF-8) back.
// Skipped where the C library's iconv has no CP932 table.
#include <iconv.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/console_encoding.h"

namespace drops::host {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

enum class Stop { kDone, kIncomplete, kInvalid };

// Converts as much of `input` as iconv takes, appending to `output`; `input` is left at
// the first byte not converted.
Stop convert(iconv_t converter, std::string_view& input, std::string& output) {
  char buffer[256];
  while (!input.empty()) {
    char* in = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    char* out = buffer;
    std::size_t out_left = sizeof buffer;
    const std::size_t result = iconv(converter, &in, &in_left, &out, &out_left);
    const int error = errno;
    output.append(buffer, static_cast<std::size_t>(out - buffer));
    input.remove_prefix(input.size() - in_left);
    if (result != static_cast<std::size_t>(-1)) continue;
    if (error == E2BIG) continue;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    return error == EINVAL ? Stop::kIncomplete : Stop::kInvalid;
  }
  return Stop::kDone;
}

// The console's decoder as it was built on iconv: bad bytes become U+FFFD one at a time,
// a character cut off at the end of a chunk waits for the next.
class IconvDecoder {
 public:
  IconvDecoder() : converter_(iconv_open("UTF-8", "CP932")) {}
  ~IconvDecoder() {
    if (converter_ != kNoConverter) iconv_close(converter_);
  }
  bool usable() const { return converter_ != kNoConverter; }

  std::string feed(std::span<const std::uint8_t> bytes) {
    pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string_view input = pending_;
    std::string output;
    while (convert(converter_, input, output) == Stop::kInvalid) {
      output += kReplacement;
      input.remove_prefix(1);
    }
    pending_ = std::string(input);
    return output;
  }
  std::string finish() {
    const bool cut_off = !pending_.empty();
    pending_.clear();
    return cut_off ? std::string(kReplacement) : std::string();
  }

 private:
  iconv_t converter_;
  std::string pending_;
};

class IconvEncoder {
 public:
  IconvEncoder() : converter_(iconv_open("CP932", "UTF-8")) {}
  ~IconvEncoder() {
    if (converter_ != kNoConverter) iconv_close(converter_);
  }
  bool usable() const { return converter_ != kNoConverter; }

  std::optional<std::string> convert_all(std::string_view text) {
    std::string output;
    const Stop stop = convert(converter_, text, output);
    iconv(converter_, nullptr, nullptr, nullptr, nullptr);
    if (stop != Stop::kDone) return std::nullopt;
    return output;
  }

 private:
  iconv_t converter_;
};

using drops::host::utf8_of;

std::string hex(std::string_view bytes) {
  std::string text;
  char part[4];
  for (unsigned char c : bytes) {
    std::snprintf(part, sizeof part, "%02X ", c);
    text += part;
  }
  return text;
}

#define SKIP_WITHOUT_ICONV(converter) \
  if (!(converter).usable()) GTEST_SKIP() << "this C library's iconv has no CP932 table"

// Each chunk's output as well as the whole: where a lead byte waits matters to a terminal
// that shows the text as it comes.
TEST(Cp932AgainstIconv, EveryByteAndPairOfBytesAsAStream) {
  IconvDecoder reference;
  SKIP_WITHOUT_ICONV(reference);
  ConsoleEncoder ours;
  int differences = 0;
  for (int first = 0; first < 256 && differences < 10; ++first) {
    for (int second = 0; second < 256 && differences < 10; ++second) {
      const std::uint8_t a = static_cast<std::uint8_t>(first);
      const std::uint8_t b = static_cast<std::uint8_t>(second);
      // One call after the other (the operands of + may be evaluated in any order).
      std::string expected = reference.feed(std::span(&a, 1)) + "|";
      expected += reference.feed(std::span(&b, 1)) + "|";
      expected += reference.finish();
      std::string actual = ours.feed(std::span(&a, 1)) + "|";
      actual += ours.feed(std::span(&b, 1)) + "|";
      actual += ours.finish();
      if (actual != expected) {
        ++differences;
        ADD_FAILURE() << "bytes " << hex(std::string{char(a), char(b)}) << ": iconv "
                      << hex(expected) << "ours " << hex(actual);
      }
    }
  }
}

TEST(Cp932AgainstIconv, RandomStreamsInRandomChunks) {
  IconvDecoder reference;
  SKIP_WITHOUT_ICONV(reference);
  ConsoleEncoder ours;
  std::mt19937 random(932);
  for (int round = 0; round < 20; ++round) {
    // Mostly lead bytes and what may follow them, so that pairs of every kind come often.
    std::vector<std::uint8_t> bytes(20'000);
    for (std::uint8_t& byte : bytes) {
      byte = static_cast<std::uint8_t>(random() % 3 == 0 ? 0x81 + random() % 0x7C : random());
    }
    std::string expected, actual;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t length = std::min<std::size_t>(1 + random() % 7, bytes.size() - at);
      const std::span chunk(bytes.data() + at, length);
      expected += reference.feed(chunk) + "|";
      actual += ours.feed(chunk) + "|";
      at += length;
    }
    expected += reference.finish();
    actual += ours.finish();
    ASSERT_EQ(actual, expected) << "round " << round;
  }
}

TEST(Cp932AgainstIconv, EveryUnicodeCharacterBack) {
  IconvEncoder reference;
  SKIP_WITHOUT_ICONV(reference);
  int differences = 0;
  for (std::uint32_t code = 0; code <= 0x10FFFF && differences < 10; ++code) {
    const std::string text = utf8_of(code);
    const std::optional<std::string> expected = reference.convert_all(text);
    const std::optional<std::string> actual = utf8_to_cp932(text);
    if (actual != expected) {
      ++differences;
      ADD_FAILURE() << "U+" << std::hex << code << ": iconv "
                    << (expected ? hex(*expected) : "(refused)") << ", ours "
                    << (actual ? hex(*actual) : "(refused)");
    }
  }
}

TEST(Cp932AgainstIconv, IllFormedUtf8IsRefusedAlike) {
  IconvEncoder reference;
  SKIP_WITHOUT_ICONV(reference);
  const std::string_view cases[] = {"\x80",
                                    "\xBF",
                                    "\xC0\x80",
                                    "\xC1\xBF",
                                    "\xC2",
                                    "\xE0\x80\x80",
                                    "\xE0\x9F\xBF",
                                    "\xED\xA0\x80",
                                    "\xED\xBF\xBF",
                                    "\xE4\xBD",
                                    "\xF0\x80\x80\x80",
                                    "\xF0\x8F\xBF",
                                    "\xF4\x90\x80\x80",
                                    "\xF5\x80\x80\x80",
                                    "\xFE",
                                    "\xFF",
                                    "a\xE4\xBDz",
                                    "\xE4\xBD\xA0\x80",
                                    "\xC3\xA9\xC3",
                                    "ok\xC2\xA5",
                                    "\xE3\x81",
                                    "\xE3\x81\x82",
                                    "\\~\xC2\xA5",
                                    "",
                                    {"\0", 1}};
  for (const std::string_view text : cases) {
    EXPECT_EQ(utf8_to_cp932(text), reference.convert_all(text)) << hex(text);
  }
}

}  // namespace
}  // namespace drops::host
