// SPDX-License-Identifier: MIT
// Turns glibc's character map of Microsoft's Shift-JIS (WINDOWS-31J, also called CP932;
// /usr/share/i18n/charmaps/WINDOWS-31J.gz from Debian's `locales`) into the C++ tables that
// src/host/terminal/cp932_table.h declares.
//
//   drops_cp932_converter WINDOWS-31J.gz OUT.cpp
//
// The map's lines are `<Uxxxx> /xHH[/xHH] NAME`; a line marked `%IRREVERSIBLE%` is a byte
// sequence that reads as that character while the character is written as another
// sequence (the map's unmarked line for it). The map may be gzip-compressed or plain. The
// The map lists the characters; two rules of glibc's CP932 converter come on top (below):
// every byte of the lead ranges starts a pair, and nine characters of the JIS standards'
// own mapping are written as the CP932 characters that stand in for them. The
// output is written to a temporary beside OUT.cpp and renamed, so a failed run leaves no
// half-written table behind.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "drops_cp932_converter: " << message << "\n";
  std::exit(1);
}

struct Charmap {
  std::map<std::uint16_t, std::uint32_t> to_unicode;    // by byte sequence (one or two)
  std::map<std::uint32_t, std::uint16_t> from_unicode;  // the sequence a character is written as
};

// Shift-JIS's lead bytes: each starts a pair, also where no pair of it is a character.
bool lead_range(int byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Characters that the JIS standards' mapping (glibc's SHIFT_JIS and SHIFT_JISX0213 maps)
// gives to these byte sequences, where CP932 reads them as another character; glibc's
// CP932 converter writes them as those sequences too.
struct Alias {
  std::uint32_t code;
  std::uint16_t bytes;
};
constexpr Alias kJisAliases[] = {
    {0x00A2, 0x8191},  // CENT SIGN (CP932: FULLWIDTH CENT SIGN)
    {0x00A3, 0x8192},  // POUND SIGN (FULLWIDTH POUND SIGN)
    {0x00A5, 0x005C},  // YEN SIGN (REVERSE SOLIDUS)
    {0x00AC, 0x81CA},  // NOT SIGN (FULLWIDTH NOT SIGN)
    {0x2014, 0x815C},  // EM DASH (HORIZONTAL BAR)
    {0x2016, 0x8161},  // DOUBLE VERTICAL LINE (PARALLEL TO)
    {0x203E, 0x007E},  // OVERLINE (TILDE)
    {0x2212, 0x817C},  // MINUS SIGN (FULLWIDTH HYPHEN-MINUS)
    {0x301C, 0x8160},  // WAVE DASH (FULLWIDTH TILDE)
};

Charmap read_charmap(const std::string& path) {
  gzFile in = gzopen(path.c_str(), "rb");  // reads plain files as they are
  if (!in) fail("cannot read " + path);
  const std::regex entry(
      R"(^(%IRREVERSIBLE%)?<U([0-9A-Fa-f]{4,6})>\s+/x([0-9A-Fa-f]{2})(/x([0-9A-Fa-f]{2}))?(\s.*)?$)");
  Charmap map;
  bool in_map = false;
  char buffer[512];
  int line_number = 0;
  while (gzgets(in, buffer, sizeof buffer)) {
    ++line_number;
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line == "CHARMAP") {
      in_map = true;
      continue;
    }
    if (line == "END CHARMAP") break;
    if (!in_map) continue;
    std::smatch match;
    if (!std::regex_match(line, match, entry)) {
      if (line.empty() || line[0] == '%') continue;  // blank lines and comments
      fail(path + ":" + std::to_string(line_number) + ": not a character: " + line);
    }
    const bool irreversible = match[1].matched;
    const auto code = static_cast<std::uint32_t>(std::stoul(match[2].str(), nullptr, 16));
    auto bytes = static_cast<std::uint16_t>(std::stoul(match[3].str(), nullptr, 16));
    if (match[5].matched) {
      bytes = static_cast<std::uint16_t>(bytes << 8 | std::stoul(match[5].str(), nullptr, 16));
      if (bytes >> 8 < 0x81) fail(path + ":" + std::to_string(line_number) + ": bad lead byte");
    }
    if (!map.to_unicode.emplace(bytes, code).second) {
      fail(path + ":" + std::to_string(line_number) + ": a byte sequence given twice");
    }
    if (!irreversible && !map.from_unicode.emplace(code, bytes).second) {
      fail(path + ":" + std::to_string(line_number) + ": a character written two ways");
    }
  }
  gzclose(in);
  if (map.to_unicode.size() < 7000) fail(path + ": too few characters for Shift-JIS");
  for (const Alias& alias : kJisAliases) {
    if (!map.to_unicode.contains(alias.bytes)) fail(path + ": an alias for no character");
    if (!map.from_unicode.emplace(alias.code, alias.bytes).second) {
      fail(path + ": a character both in the map and an alias");
    }
  }
  return map;
}

void write_table(const Charmap& map, const std::string& path) {
  constexpr std::uint16_t kLead = 0xFFFF, kInvalid = 0xFFFE;
  std::array<std::uint16_t, 256> single{};
  single.fill(kInvalid);
  for (int byte = 0; byte < 256; ++byte) {
    if (lead_range(byte)) single[byte] = kLead;
  }
  std::vector<std::uint16_t> pairs(static_cast<std::size_t>(0xFD - 0x81) * 256, 0);
  for (const auto& [bytes, code] : map.to_unicode) {
    if (code >= 0xFFFE) fail("a character beyond the tables' range");
    if (bytes < 0x100) {
      if (single[bytes] == kLead) fail("a lead byte that is also a character");
      single[bytes] = static_cast<std::uint16_t>(code);
    } else {
      const int lead = bytes >> 8;
      if (!lead_range(lead)) fail("a pair whose first byte is no lead byte");
      pairs[static_cast<std::size_t>(lead - 0x81) * 256 + (bytes & 0xFF)] =
          static_cast<std::uint16_t>(code);
    }
  }

  const std::filesystem::path out(path);
  const std::filesystem::path temporary = out.string() + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary);
    if (!file) fail("cannot write " + temporary.string());
    file << "// Generated by drops_cp932_converter from glibc's WINDOWS-31J character map. Do not"
            " edit.\n#include \"host/terminal/cp932_table.h\"\n\nnamespace drops::host::cp932 {\n\n"
            "const std::uint16_t kSingleByte[256] = {";
    char text[32];
    for (std::size_t i = 0; i < single.size(); ++i) {
      std::snprintf(text, sizeof text, "%s0x%04X,", i % 12 == 0 ? "\n    " : " ", single[i]);
      file << text;
    }
    file << "\n};\n\nconst std::uint16_t kDoubleByte[kDoubleByteCount] = {";
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      std::snprintf(text, sizeof text, "%s0x%04X,", i % 12 == 0 ? "\n    " : " ", pairs[i]);
      file << text;
    }
    file << "\n};\n\nconst Written kFromUnicode[" << map.from_unicode.size() << "] = {";
    std::size_t i = 0;
    for (const auto& [code, bytes] : map.from_unicode) {
      if (code > 0xFFFF) fail("a character beyond the Basic Multilingual Plane");
      std::snprintf(text, sizeof text, "%s{0x%04X, 0x%04X},", i++ % 6 == 0 ? "\n    " : " ",
                    static_cast<unsigned>(code), bytes);
      file << text;
    }
    file << "\n};\nconst std::size_t kFromUnicodeCount = " << map.from_unicode.size()
         << ";\n\n}  // namespace drops::host::cp932\n";
    if (!file.flush()) fail("cannot write " + temporary.string());
  }
  std::error_code error;
  std::filesystem::rename(temporary, out, error);
  if (error) fail("cannot rename " + temporary.string() + ": " + error.message());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: drops_cp932_converter WINDOWS-31J.gz OUT.cpp\n";
    return 2;
  }
  write_table(read_charmap(argv[1]), argv[2]);
  return 0;
}
