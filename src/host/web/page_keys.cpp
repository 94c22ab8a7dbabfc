// SPDX-License-Identifier: MIT
// The page's key scripts (a link's keys=) and key files, read by the program's own parser
// (host/cli/key_script.h), so that the page and drops --keys read the same text the same
// way and say the same about a bad one. Built into the browser's program only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "host/cli/key_script.h"
#include "host/system/language.h"

namespace drops::host {
namespace {

// `text` as a JSON string (UTF-8 as it is, the quote, the backslash and control
// characters escaped).
void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string json_of(const KeyScriptParse& parse) {
  std::string out = "{\"keys\":[";
  bool first = true;
  for (const ScriptedKey& key : parse.keys) {
    const machine::KeyStroke& stroke = key.stroke;
    if (!first) out += ',';
    first = false;
    // [cycles, key, character, trail, number, shift, grph, ctrl]
    out += '[' + std::to_string(key.at) + ',' + std::to_string(static_cast<int>(stroke.key)) + ',' +
           std::to_string(stroke.character) + ',' + std::to_string(stroke.trail) + ',' +
           std::to_string(stroke.number) + ',' + (stroke.shift ? '1' : '0') + ',' +
           (stroke.grph ? '1' : '0') + ',' + (stroke.ctrl ? '1' : '0') + ']';
  }
  out += "],\"end\":";
  out += parse.end ? std::to_string(*parse.end) : "null";
  out += ",\"console\":";
  append_json_string(out, parse.console);
  out += ",\"error\":";
  append_json_string(out, parse.error);
  out += '}';
  return out;
}

}  // namespace
}  // namespace drops::host

// Reads `size` bytes of UTF-8 at `text`: a script (`file` 0, items split by commas, as
// --keys SCRIPT and a link's keys=) or a key file (`file` 1, as --keys @FILE), its messages
// in Japanese when `japanese` is not 0. The answer is a JSON object, allocated with malloc
// for the caller to free: "keys" (each [cycles, key, character, trail, number, shift, grph,
// ctrl], the drops_key fields), "end" (cycles or null), "console" and "error" (empty for a
// good text). Null when memory runs out.
extern "C" char* drops_web_read_keys(const char* text, std::size_t size, int file, int japanese) {
  using namespace drops::host;
  try {
    system::set_language(japanese ? system::Language::kJapanese : system::Language::kEnglish);
    const std::string_view input(text ? text : "", text ? size : 0);
    const KeyScriptParse parse = file ? parse_key_script_file(input) : parse_key_script(input);
    const std::string json = json_of(parse);
    char* answer = static_cast<char*>(std::malloc(json.size() + 1));
    if (answer) std::memcpy(answer, json.c_str(), json.size() + 1);
    return answer;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
