// The Windows side of the console's encoding: the system's own code page 932 tables
// (MultiByteToWideChar and back), which keep 5Ch a backslash and 7Eh a tilde as glibc's
// CP932 does.
#include "host/terminal/console_encoding.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "host/system/wide.h"

namespace drops::host {

namespace {

constexpr UINT kCodePage = 932;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

bool is_lead_byte(std::uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// One character of `bytes` in UTF-8, or nothing when the system has none for it.
std::optional<std::string> character(std::string_view bytes) {
  wchar_t wide[2];
  const int length = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                         static_cast<int>(bytes.size()), wide, 2);
  if (length <= 0) return std::nullopt;
  return system::to_utf8(std::wstring_view(wide, static_cast<std::size_t>(length)));
}

}  // namespace

ConsoleEncoder::ConsoleEncoder() : converter_(nullptr) {}

ConsoleEncoder::~ConsoleEncoder() = default;

std::string ConsoleEncoder::feed(std::span<const std::uint8_t> bytes) {
  pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string_view input = pending_;
  std::string output;
  while (!input.empty()) {
    const auto lead = static_cast<std::uint8_t>(input[0]);
    if (lead < 0x80) {
      output += input[0];
      input.remove_prefix(1);
      continue;
    }
    const std::size_t length = is_lead_byte(lead) ? 2 : 1;
    if (input.size() < length) break;  // completed by the next chunk
    if (const auto text = character(input.substr(0, length))) {
      output += *text;
      input.remove_prefix(length);
    } else {
      output += kReplacement;
      input.remove_prefix(1);
    }
  }
  pending_ = std::string(input);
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
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  const int wide_length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (wide_length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), wide_length);
  BOOL lacking = FALSE;
  const int length = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), wide_length,
                                         nullptr, 0, nullptr, &lacking);
  if (length <= 0 || lacking) return std::nullopt;
  std::string output(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), wide_length, output.data(),
                      length, nullptr, &lacking);
  return output;
}

}  // namespace drops::host
