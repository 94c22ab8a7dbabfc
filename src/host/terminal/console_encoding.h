// SPDX-License-Identifier: MIT
// The emulated MS-DOS console writes Shift-JIS; the host's terminal speaks UTF-8. Both
// directions use Microsoft's Shift-JIS (CP932), converted exactly as glibc's iconv does
// with its "CP932" table but from the program's own copy of that table (cp932_table.h),
// so that builds on other C libraries convert the same way. In CP932 5Ch stays a
// backslash and 7Eh a tilde (plain "SHIFT_JIS" would turn them into a yen sign and an
// overline).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace drops::host {

// How the console's text reaches the host: converted to UTF-8, or the original bytes. The
// default is text for a person as the host writes it: UTF-8 on POSIX; on Windows UTF-16 to a
// console and, redirected, the console's code page where that has Japanese. UTF-8 chosen is
// UTF-8 everywhere.
enum class ConsoleEncoding { kDefault, kUtf8, kShiftJis };

// Shift-JIS to UTF-8 for a stream of console bytes: a lead byte that ends one chunk is
// completed by the next. Bytes that are no Shift-JIS character become U+FFFD.
class ConsoleEncoder {
 public:
  std::string feed(std::span<const std::uint8_t> bytes);
  // The end of the stream: a lead byte still waiting for its second byte becomes U+FFFD.
  std::string finish();

 private:
  std::string pending_;  // the start of a character cut off at the end of the last chunk
};

// A whole text at once (no character may be cut off at its end).
std::string to_utf8_cp932(std::span<const std::uint8_t> bytes);

// UTF-8 to Shift-JIS; nothing when the text is not valid UTF-8 or has a character that
// Shift-JIS lacks.
std::optional<std::string> utf8_to_cp932(std::string_view text);

// One code point as UTF-8 (a surrogate too, as the ill-formed bytes it would be).
std::string utf8_of(std::uint32_t code);

}  // namespace drops::host
