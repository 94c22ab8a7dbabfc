// SPDX-License-Identifier: MIT
#include "host/terminal/console_encoding.h"

#include <algorithm>

#include "host/terminal/cp932_table.h"

namespace drops::host {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The next character of well-formed UTF-8 at the start of `text`, removed from it; nothing
// for an ill-formed or cut-off sequence (overlong forms, surrogates, past U+10FFFF).
std::optional<std::uint32_t> next_utf8(std::string_view& text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  std::size_t length;
  std::uint32_t code, least;
  if (first < 0x80) {
    text.remove_prefix(1);
    return first;
  } else if (first >= 0xC2 && first <= 0xDF) {
    length = 2, code = first & 0x1F, least = 0x80;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3, code = first & 0x0F, least = 0x800;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4, code = first & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    code = code << 6 | (byte(i) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  text.remove_prefix(length);
  return code;
}

}  // namespace

std::string utf8_of(std::uint32_t code) {
  std::string out;
  append_utf8(out, code);
  return out;
}

std::string ConsoleEncoder::feed(std::span<const std::uint8_t> bytes) {
  pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string output;
  std::size_t at = 0;
  while (at < pending_.size()) {
    const auto first = static_cast<unsigned char>(pending_[at]);
    const std::uint16_t single = cp932::kSingleByte[first];
    if (single != cp932::kLeadByte) {
      if (single == cp932::kNoCharacter) {
        output += kReplacement;
      } else {
        append_utf8(output, single);
      }
      ++at;
      continue;
    }
    if (at + 1 == pending_.size()) break;  // completed by the next chunk
    const auto second = static_cast<unsigned char>(pending_[at + 1]);
    const std::uint16_t code =
        cp932::kDoubleByte[static_cast<std::size_t>(first - 0x81) * 256 + second];
    if (code == 0) {
      // The lead byte alone is replaced; the byte after it is read afresh.
      output += kReplacement;
      ++at;
    } else {
      append_utf8(output, code);
      at += 2;
    }
  }
  pending_.erase(0, at);
  return output;
}

std::string ConsoleEncoder::finish() {
  std::string output;
  if (!pending_.empty()) output += kReplacement;
  pending_.clear();
  return output;
}

std::string to_utf8_cp932(std::span<const std::uint8_t> bytes) {
  ConsoleEncoder encoder;
  std::string output = encoder.feed(bytes);
  return output + encoder.finish();
}

std::optional<std::string> utf8_to_cp932(std::string_view text) {
  const cp932::Written* const begin = cp932::kFromUnicode;
  const cp932::Written* const end = begin + cp932::kFromUnicodeCount;
  std::string output;
  while (!text.empty()) {
    const std::optional<std::uint32_t> code = next_utf8(text);
    if (!code) return std::nullopt;
    // Unicode's tag characters (U+E0000 to U+E007F) only label the text: they are left
    // out, as iconv leaves them out.
    if (*code >> 7 == 0xE0000 >> 7) continue;
    const cp932::Written* const found = std::lower_bound(
        begin, end, *code,
        [](const cp932::Written& entry, std::uint32_t c) { return entry.code < c; });
    if (found == end || found->code != *code) return std::nullopt;
    if (found->bytes >= 0x100) output += static_cast<char>(found->bytes >> 8);
    output += static_cast<char>(found->bytes & 0xFF);
  }
  return output;
}

}  // namespace drops::host
