// SPDX-License-Identifier: MIT
// Writes how the console's text conversion (host/terminal/console_encoding) reads every
// byte and every pair of bytes of Shift-JIS, and how it writes every Unicode character
// back, a line each. The cross checks build it for other machines and C libraries (a
// static build, Windows) and compare its output with the native build's.
//
//   drops_console_text OUT_FILE
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "host/terminal/console_encoding.h"

namespace {

using drops::host::utf8_of;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_FILE\n", argv[0]);
    return 2;
  }
  std::string text;
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const std::uint8_t bytes[] = {static_cast<std::uint8_t>(first),
                                    static_cast<std::uint8_t>(second)};
      drops::host::ConsoleEncoder encoder;
      text += encoder.feed(std::span(bytes, 1)) + "|";
      text += encoder.feed(std::span(bytes + 1, 1)) + "|";
      text += encoder.finish() + "\n";
    }
  }
  for (std::uint32_t code = 0; code <= 0x10FFFF; ++code) {
    const std::optional<std::string> bytes = drops::host::utf8_to_cp932(utf8_of(code));
    text += bytes ? *bytes + "\n" : std::string("-\n");
  }
  std::FILE* out = std::fopen(argv[1], "wb");  // binary: the same line ends everywhere
  if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
