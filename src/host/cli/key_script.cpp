// SPDX-License-Identifier: MIT
#include "host/cli/key_script.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>

#include "host/cli/shown_value.h"
#include "host/system/language.h"
#include "host/terminal/console_encoding.h"
#include "machine/machine.h"
#include "machine/shift_jis.h"
#include "session/limits.h"

namespace drops::host {

namespace {

using machine::Cycles;
using machine::Key;
using machine::KeyStroke;

struct NamedKey {
  std::string_view name;
  KeyStroke stroke;
  bool takes_shift;  // the key table gives SHIFT with it a meaning of its own
};

constexpr KeyStroke character(std::uint8_t code) {
  return {.character = code};
}
constexpr KeyStroke function(std::uint8_t number) {
  return {.key = Key::kFunction, .number = number};
}
constexpr KeyStroke editing(Key key) {
  return {.key = key};
}

constexpr std::array kNamedKeys = {
    NamedKey{"esc", character(0x1B), false},
    NamedKey{"space", character(' '), false},
    NamedKey{"comma", character(','), false},
    NamedKey{"at", character('@'), false},
    NamedKey{"enter", character(0x0D), false},
    NamedKey{"tab", character(0x09), false},
    NamedKey{"bs", character(0x08), false},
    NamedKey{"f1", function(1), true},
    NamedKey{"f2", function(2), true},
    NamedKey{"f3", function(3), true},
    NamedKey{"f4", function(4), true},
    NamedKey{"f5", function(5), true},
    NamedKey{"f6", function(6), true},
    NamedKey{"f7", function(7), true},
    NamedKey{"f8", function(8), true},
    NamedKey{"f9", function(9), true},
    NamedKey{"f10", function(10), true},
    NamedKey{"up", editing(Key::kUp), false},
    NamedKey{"down", editing(Key::kDown), false},
    NamedKey{"left", editing(Key::kLeft), false},
    NamedKey{"right", editing(Key::kRight), false},
    NamedKey{"ins", editing(Key::kInsert), false},
    NamedKey{"del", editing(Key::kDelete), false},
    NamedKey{"rollup", editing(Key::kRollUp), false},
    NamedKey{"rolldown", editing(Key::kRollDown), false},
    NamedKey{"home", editing(Key::kHomeClear), true},
    NamedKey{"help", editing(Key::kHelp), false},
    NamedKey{"xfer", editing(Key::kXfer), false},
    NamedKey{"nfer", editing(Key::kNfer), false},
};

enum class Modifier { kShift, kGrph, kCtrl };
struct ModifierPrefix {
  std::string_view prefix;
  Modifier modifier;
};
constexpr std::array kModifierPrefixes = {
    ModifierPrefix{"shift+", Modifier::kShift},
    ModifierPrefix{"grph+", Modifier::kGrph},
    ModifierPrefix{"ctrl+", Modifier::kCtrl},
};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  // Iterator algorithms rather than ranges: the browser's build's standard library has
  // no ranges algorithms yet.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

std::string quoted(std::string_view text) {
  return shown_value(text);
}

// A message: `text` (translated) with each {} replaced by the next of `values`, or {N} by
// value N where a translation puts them in another order. The parser's messages are made
// here rather than by fmt, so that the browser's build, which reads the page's key scripts
// with this parser, carries no formatting library.
std::string filled(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if ((c == '{' || c == '}') && at + 1 < text.size() && text[at + 1] == c) {
      out += c;  // {{ and }}: a brace
      ++at;
      continue;
    }
    const std::size_t close = c == '{' ? text.find('}', at) : std::string_view::npos;
    if (close == std::string_view::npos) {
      out += c;
      continue;
    }
    const std::string_view place = text.substr(at + 1, close - at - 1);
    std::size_t index = next++;
    if (!place.empty()) {
      index = 0;
      for (const char digit : place) index = index * 10 + static_cast<std::size_t>(digit - '0');
    }
    if (index < values.size()) out += values.begin()[index];
    at = close;
  }
  return out;
}

// One character given in UTF-8 that Shift-JIS has: its one or two bytes.
std::optional<KeyStroke> shift_jis_character(std::string_view text) {
  const auto code_points = std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  });
  if (code_points != 1) return std::nullopt;
  const std::optional<std::string> bytes = utf8_to_cp932(text);
  if (!bytes || bytes->empty() || bytes->size() > 2) return std::nullopt;
  KeyStroke stroke = character(static_cast<std::uint8_t>((*bytes)[0]));
  if (bytes->size() == 2) stroke.trail = static_cast<std::uint8_t>((*bytes)[1]);
  return stroke;
}

// "xHH": the character byte HH; "xHHHH": a Shift-JIS pair, a lead byte and a trail byte.
std::optional<KeyStroke> hex_character(std::string_view text) {
  if ((text.size() != 3 && text.size() != 5) || (text[0] != 'x' && text[0] != 'X')) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (const char c : text.substr(1)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 16 +
            static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                      ? c - '0'
                                      : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
  }
  if (text.size() == 3) return character(static_cast<std::uint8_t>(value));
  const auto lead = static_cast<std::uint8_t>(value >> 8);
  const auto trail = static_cast<std::uint8_t>(value & 0xFF);
  if (!machine::is_shift_jis_lead(lead) || !machine::is_shift_jis_trail(trail)) {
    return std::nullopt;
  }
  KeyStroke stroke = character(lead);
  stroke.trail = trail;
  return stroke;
}

// The named key that gives `stroke`'s key (SHIFT and the other modifiers aside), if any.
const NamedKey* named_key_of(const KeyStroke& stroke) {
  for (const NamedKey& named : kNamedKeys) {
    if (named.stroke.key != stroke.key || named.stroke.number != stroke.number) continue;
    if (stroke.key != Key::kCharacter || named.stroke.character == stroke.character) return &named;
  }
  return nullptr;
}

// The key part of an item; on failure `error` says what is wrong with it.
std::optional<KeyStroke> parse_key(std::string_view text, std::string& error) {
  bool shift = false, grph = false, ctrl = false;
  for (bool found = true; found;) {
    found = false;
    for (const ModifierPrefix& prefix : kModifierPrefixes) {
      // "ctrl++" is CTRL with the '+' key; a bare "ctrl+" is no modifier but a missing key.
      if (text.size() <= prefix.prefix.size() || !starts_with_ignoring_case(text, prefix.prefix)) {
        continue;
      }
      bool& held = prefix.modifier == Modifier::kShift  ? shift
                   : prefix.modifier == Modifier::kGrph ? grph
                                                        : ctrl;
      if (held) {
        error = filled(tr("{} given twice"), {quoted(prefix.prefix)});
        return std::nullopt;
      }
      held = true;
      text.remove_prefix(prefix.prefix.size());
      found = true;
    }
  }

  std::optional<KeyStroke> stroke;
  bool takes_shift = false;
  if (text.size() == 1) {
    const auto code = static_cast<unsigned char>(text[0]);
    if (code >= 0x20 && code <= 0x7E) stroke = character(code);
  } else {
    for (const NamedKey& named : kNamedKeys) {
      if (equal_ignoring_case(text, named.name)) {
        stroke = named.stroke;
        takes_shift = named.takes_shift;
      }
    }
    if (!stroke) stroke = shift_jis_character(text);
    if (!stroke) stroke = hex_character(text);
  }
  if (!stroke) {
    if (text.empty()) {
      error = tr("no key before '@'");
    } else if (text.size() == 5 && (text[0] == 'x' || text[0] == 'X') &&
               std::all_of(text.begin() + 1, text.end(),
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
      error = filled(
          tr("unknown key {} (xHHHH is a Shift-JIS pair: a lead byte 81..9F or E0..FC, a trail "
             "byte 40..7E or 80..FC)"),
          {quoted(text)});
    } else {
      error = filled(tr("unknown key {}"), {quoted(text)});
    }
    return std::nullopt;
  }
  if (shift && !takes_shift) {
    error = tr("shift+ goes only with f1..f10 and home");
    return std::nullopt;
  }
  stroke->shift = shift;
  stroke->grph = grph;
  stroke->ctrl = ctrl;
  return stroke;
}

}  // namespace

namespace {
std::optional<Cycles> too_late(std::string_view text, std::string& error) {
  error = filled(tr("time {} is past {} (24 hours), the latest time a run takes"),
                 {quoted(text), std::to_string(session::limits::kLatestTimeSeconds)});
  return std::nullopt;
}
}  // namespace

// A decimal number of seconds, rounded to the nearest cycle (halves up).
std::optional<Cycles> parse_seconds(std::string_view text, std::string& error) {
  // Twelve fraction digits: beyond a picosecond no digit can change the rounded cycle.
  constexpr Cycles kFractionScaleLimit = 1'000'000'000'000;
  Cycles whole = 0;
  Cycles fraction = 0;
  Cycles fraction_scale = 1;
  bool digits = false, point = false;
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') {
      error = filled(tr("bad time {} (seconds, a decimal number such as 1.5)"), {quoted(text)});
      return std::nullopt;
    }
    digits = true;
    const Cycles digit = static_cast<Cycles>(c - '0');
    if (!point) {
      whole = whole * 10 + digit;
      if (whole > session::limits::kLatestTimeSeconds) return too_late(text, error);
    } else if (fraction_scale < kFractionScaleLimit) {
      fraction = fraction * 10 + digit;
      fraction_scale *= 10;
    }
  }
  if (!digits) {
    error = text.empty()
                ? std::string(tr("no time after '@'"))
                : filled(tr("bad time {} (seconds, a decimal number such as 1.5)"), {quoted(text)});
    return std::nullopt;
  }
  const Cycles time = whole * machine::kCyclesPerSecond +
                      (fraction * machine::kCyclesPerSecond + fraction_scale / 2) / fraction_scale;
  if (time > session::limits::kLatestTime) return too_late(text, error);
  return time;
}

namespace {

// One item, KEY@SECONDS; nothing, with `problem`, when it is bad.
std::optional<ScriptedKey> parse_item(std::string_view item, std::string& problem) {
  const std::size_t sign = item.rfind('@');
  if (item.empty()) {
    problem = tr("empty item (a comma too many? the ',' key is written comma)");
    return std::nullopt;
  }
  if (sign == std::string_view::npos) {
    problem = tr("no '@SECONDS' after the key");
    return std::nullopt;
  }
  const std::optional<KeyStroke> stroke = parse_key(item.substr(0, sign), problem);
  if (!stroke) return std::nullopt;
  const std::optional<Cycles> at = parse_seconds(item.substr(sign + 1), problem);
  if (!at) return std::nullopt;
  return ScriptedKey{*at, *stroke};
}

// Adds `key` after the keys before it; false, with `problem`, when it comes before the last
// of them (keys go in time order, so that a slip in a time is said, not sorted away).
bool add_in_time_order(std::vector<ScriptedKey>& keys, const ScriptedKey& key,
                       std::string& problem) {
  if (!keys.empty() && key.at < keys.back().at) {
    problem = filled(tr("at {} s, before the key before it (at {} s); keys go in time order"),
                     {format_seconds(key.at), format_seconds(keys.back().at)});
    return false;
  }
  keys.push_back(key);
  return true;
}

// An item in its place: a key, or end@SECONDS after every key.
bool add_item(KeyScriptParse& parse, std::string_view item, std::string& problem) {
  if (parse.end) {
    problem = filled(tr("after the end (end@{})"), {format_seconds(*parse.end)});
    return false;
  }
  constexpr std::string_view kEnd = "end@";
  if (item.starts_with(kEnd)) {
    const std::optional<Cycles> at = parse_seconds(item.substr(kEnd.size()), problem);
    if (!at) return false;
    if (!parse.keys.empty() && *at < parse.keys.back().at) {
      problem = filled(tr("before the last key (at {} s)"), {format_seconds(parse.keys.back().at)});
      return false;
    }
    parse.end = at;
    return true;
  }
  const std::optional<ScriptedKey> key = parse_item(item, problem);
  return key && add_in_time_order(parse.keys, *key, problem);
}

KeyScriptParse refused(std::string error) {
  KeyScriptParse parse;
  parse.error = std::move(error);
  return parse;
}

std::string_view trimmed_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

namespace {

// A value of a query or fragment as URLSearchParams reads it; false for a bad %XX.
bool form_decoded(std::string_view text, std::string& out) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '+') {
      out += ' ';
    } else if (text[at] == '%') {
      if (at + 2 >= text.size() || hex(text[at + 1]) < 0 || hex(text[at + 2]) < 0) return false;
      out += static_cast<char>(hex(text[at + 1]) * 16 + hex(text[at + 2]));
      at += 2;
    } else {
      out += text[at];
    }
  }
  return true;
}

// The value of keys= among the &-separated fields of `fields`.
std::optional<std::string_view> keys_field(std::string_view fields) {
  std::optional<std::string_view> found;
  while (!fields.empty()) {
    const std::size_t amp = fields.find('&');
    const std::string_view field = fields.substr(0, amp);
    if (field.starts_with("keys=") && !found) found = field.substr(5);
    if (field == "keys" && !found) found = std::string_view{};
    if (amp == std::string_view::npos) break;
    fields.remove_prefix(amp + 1);
  }
  return found;
}

}  // namespace

std::optional<std::string> key_script_of_link(std::string_view text, std::string& error) {
  error.clear();
  const bool link = starts_with_ignoring_case(text, "http://") ||
                    starts_with_ignoring_case(text, "https://") ||
                    starts_with_ignoring_case(text, "file://") || text.starts_with("?keys=") ||
                    text.starts_with("#keys=");
  if (!link) return std::nullopt;
  const std::size_t hash = text.find('#');
  const std::string_view before_hash = text.substr(0, hash);
  const std::size_t question = before_hash.find('?');
  const std::string_view query =
      question == std::string_view::npos ? std::string_view{} : before_hash.substr(question + 1);
  const std::string_view fragment =
      hash == std::string_view::npos ? std::string_view{} : text.substr(hash + 1);
  // The page takes the query's keys before the fragment's.
  std::optional<std::string_view> value = keys_field(query);
  if (!value) value = keys_field(fragment);
  if (!value) {
    error = "the link has no keys= in its query or fragment";
    return std::nullopt;
  }
  std::string script;
  if (!form_decoded(*value, script)) {
    error = "the link's keys= has a % that is no %XX";
    return std::nullopt;
  }
  return script;
}

KeyScriptParse parse_key_script(std::string_view script) {
  KeyScriptParse parse;
  if (script.empty()) return parse;
  int number = 0;
  for (std::size_t start = 0; start <= script.size();) {
    const std::size_t comma = std::min(script.find(',', start), script.size());
    const std::string_view item = script.substr(start, comma - start);
    start = comma + 1;
    ++number;
    std::string problem;
    if (!add_item(parse, item, problem)) {
      return refused(filled(tr("item {} {}: {}"), {std::to_string(number), quoted(item), problem}));
    }
  }
  return parse;
}

KeyScriptParse parse_key_script_file(std::string_view text) {
  KeyScriptParse parse;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a UTF-8 byte order mark
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    constexpr std::string_view kConsole = "# console:";
    if (line.starts_with(kConsole)) parse.console = trimmed_blanks(line.substr(kConsole.size()));
    // A comment starts with a '#' that opens the line or follows a blank ("#@1" after a
    // comma is the '#' key).
    for (std::size_t at = 0; at < line.size(); ++at) {
      if (line[at] == '#' && (at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t')) {
        line = line.substr(0, at);
        break;
      }
    }
    line = trimmed_blanks(line);
    if (line.empty()) continue;
    if (line.back() == ',') line.remove_suffix(1);  // the next line goes on with the list
    for (std::size_t item_start = 0; item_start <= line.size();) {
      const std::size_t comma = std::min(line.find(',', item_start), line.size());
      const std::string_view item = trimmed_blanks(line.substr(item_start, comma - item_start));
      item_start = comma + 1;
      std::string problem;
      if (!add_item(parse, item, problem)) {
        return refused(std::to_string(number) + ": " + quoted(item) + ": " + problem);
      }
    }
  }
  return parse;
}

void apply_key_script(machine::Machine& machine, const std::vector<ScriptedKey>& keys) {
  for (const ScriptedKey& key : keys) machine.keyboard().schedule(key.at, key.stroke);
  machine.keyboard().close_input();
}

std::string format_seconds(Cycles time) {
  std::string text = std::to_string(time / machine::kCyclesPerSecond);
  // A cycle is 125 ns: nine decimals name it exactly.
  std::string fraction =
      std::to_string(1'000'000'000 + (time % machine::kCyclesPerSecond) *
                                         (1'000'000'000 / machine::kCyclesPerSecond));
  fraction.erase(0, 1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

std::string_view scripted_stroke_fault(const KeyStroke& stroke) {
  const NamedKey* named = named_key_of(stroke);
  if (stroke.key == Key::kCharacter) {
    if (stroke.trail != 0 && (!machine::is_shift_jis_lead(stroke.character) ||
                              !machine::is_shift_jis_trail(stroke.trail))) {
      return tr("a pair that is not a Shift-JIS lead byte and trail byte");
    }
  } else if (!named) {
    return tr("a key that has no name");
  }
  if (stroke.shift && !(named && named->takes_shift && stroke.trail == 0)) {
    return tr("shift with a key that takes none");
  }
  return {};
}

std::string format_key(const KeyStroke& stroke) {
  std::string text;
  // SHIFT is written only where the key table gives it a meaning (elsewhere it changes
  // nothing the program reads).
  bool takes_shift = false;
  for (const NamedKey& named : kNamedKeys) {
    if (named.takes_shift && named.stroke.key == stroke.key && named.stroke.number == stroke.number)
      takes_shift = true;
  }
  if (stroke.shift && takes_shift) text += "shift+";
  if (stroke.grph) text += "grph+";
  if (stroke.ctrl) text += "ctrl+";
  if (stroke.key != Key::kCharacter) {
    for (const NamedKey& named : kNamedKeys) {
      if (named.stroke.key == stroke.key && named.stroke.number == stroke.number) {
        return text + std::string(named.name);
      }
    }
  }
  if (stroke.trail == 0) {
    for (const NamedKey& named : kNamedKeys) {
      if (named.stroke.key == Key::kCharacter && named.stroke.character == stroke.character) {
        return text + std::string(named.name);
      }
    }
    // '#' would start a comment line in a script file.
    if (stroke.character > 0x20 && stroke.character < 0x7F && stroke.character != '#') {
      return text + static_cast<char>(stroke.character);
    }
  } else {
    // A pair written as its character when that reads back as the same two bytes.
    const std::uint8_t pair[] = {stroke.character, stroke.trail};
    const std::string utf8 = to_utf8_cp932(pair);
    const std::optional<KeyStroke> back = shift_jis_character(utf8);
    if (back && back->character == stroke.character && back->trail == stroke.trail) {
      return text + utf8;
    }
  }
  char hex[8];
  if (stroke.trail == 0) {
    std::snprintf(hex, sizeof hex, "x%02X", stroke.character);
  } else {
    std::snprintf(hex, sizeof hex, "x%02X%02X", stroke.character, stroke.trail);
  }
  return text + hex;
}

std::string format_key_recording(const std::vector<ScriptedKey>& keys, std::optional<Cycles> end,
                                 std::string_view console) {
  std::string text = "# drops key recording: KEY@SECONDS of virtual time, one a line\n";
  if (!console.empty()) text += "# console: " + std::string(console) + "\n";
  for (const ScriptedKey& key : keys)
    text += format_key(key.stroke) + "@" + format_seconds(key.at) + "\n";
  if (end) text += "end@" + format_seconds(*end) + "\n";
  return text;
}

std::string console_description(bool stdout_is_console) {
  return std::string("standard output ") + (stdout_is_console ? "a console" : "redirected");
}

std::string_view key_script_help() {
  return N_(
      "  Comma-separated KEY@SECONDS in virtual seconds, in time order (keys at one time in\n"
      "  their order), e.g. 'a@1.5,esc@10'; '' is a keyboard never touched. KEY is:\n"
      "    a printable ASCII character, or one Shift-JIS character written in UTF-8\n"
      "    esc space comma at enter tab bs f1..f10 up down left right ins del rollup\n"
      "    rolldown home help xfer nfer (in any case)\n"
      "    xHH: the character byte HH; xHHHH: the Shift-JIS pair of lead byte 81..9F or\n"
      "    E0..FC and trail byte 40..7E or 80..FC (hexadecimal)\n"
      "    with shift+ before f1..f10 or home, and grph+ or ctrl+ before any key\n"
      "  A link to the page (http://, https://, file://, or ?keys= / #keys= alone) gives\n"
      "  the script of its keys= (the query's, else the fragment's), as the page reads it\n"
      "  @FILE reads the script from a file, as --record-keys writes it: items on lines,\n"
      "  commas between items on a line, '#' at a line's start or after a blank starting\n"
      "  a comment; a regular file or a pipe of at most 16 MiB; a last item end@SECONDS\n"
      "  ends the run then, as the host ended the recorded session\n");
}

}  // namespace drops::host
