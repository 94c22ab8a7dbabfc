// SPDX-License-Identifier: MIT
// The --keys option: a keyboard played from a script of keys at virtual times, in place of
// the window, the terminal or standard input.
//
//   SCRIPT := "" | ITEM { "," ITEM }      ITEM := KEY "@" SECONDS
//   KEY    := { "grph+" | "ctrl+" } BASE  (shift+ only before f1..f10 and home)
//   BASE   := a printable ASCII character, one character of Shift-JIS written in UTF-8,
//             or a name: esc space comma at f1..f10 up down left right ins del rollup
//             rolldown home help xfer nfer enter tab bs (names in any case), or xHH: the
//             character byte HH in hexadecimal, or xHHHH: a Shift-JIS pair (lead byte
//             81..9F or E0..FC, trail byte 40..7E or 80..FC)
//   SECONDS:= a decimal number (digits, optionally a point and more digits)
// Items go in time order; items at one time are pressed in their order. A last item
// "end@SECONDS" says the host ended the session then (the window closed, a signal), so that
// a replay ends there too; a comment line "# console: ..." says what the console was.
//
// The parsing uses the standard library alone, so that any front end can share it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/clock.h"
#include "machine/keyboard.h"
#include "session/scheduled_key.h"

namespace drops::machine {
class Machine;
}

namespace drops::host {

// A key at its virtual time, as the session schedules it.
using ScriptedKey = session::ScheduledKey;

struct KeyScriptParse {
  std::vector<ScriptedKey> keys;       // by time; keys at the same time in script order
  std::optional<machine::Cycles> end;  // end@SECONDS: the host ended the session then
  std::string console;                 // a recording's "# console: ..." line, after the colon
  std::string error;                   // empty for a good script, else names the bad item
  bool ok() const { return error.empty(); }
};

// A script from the command line; an error reads "item N "ITEM": what is wrong".
KeyScriptParse parse_key_script(std::string_view script);

// The script of a link to the page (--keys LINK): the value of keys= in its query, else in
// its fragment, decoded as the page decodes it (form encoding: %XX a byte, + a space).
// Nothing when `text` is no link (it starts neither with http://, https:// or file:// nor
// with ?keys= or #keys=), with `error` empty; with `error` for a link without keys= or
// with a bad %XX.
std::optional<std::string> key_script_of_link(std::string_view text, std::string& error);

// The text of a script file (--keys @FILE): lines of items with commas between them (a
// line may end in one); a '#' at a line's start or after a blank starts a comment; blanks
// around items and a UTF-8 byte order mark are left out. An error reads
// "LINE: "ITEM": what is wrong".
KeyScriptParse parse_key_script_file(std::string_view text);

// The most bytes a script file may have.
inline constexpr std::size_t kMostKeyScriptFileBytes = 16 * 1024 * 1024;

// SECONDS above, the one syntax of every time on the command line ("12", "0.25", ".5",
// "1."), rounded to the nearest cycle (halves up), at most session::limits::kLatestTime (24
// hours). Nothing, with `error`, for anything else or a later time.
std::optional<machine::Cycles> parse_seconds(std::string_view text, std::string& error);

// Schedules every key on the machine's keyboard and closes its input: no other key comes.
void apply_key_script(machine::Machine& machine, const std::vector<ScriptedKey>& keys);

// A script that gives `keys` back exactly: one item a line (a script file for --keys
// @FILE), times in seconds with the nine decimals that name their clock cycle; then the
// host's end of the session, when it ended it, and a line naming the console.
std::string format_key_recording(const std::vector<ScriptedKey>& keys,
                                 std::optional<machine::Cycles> end = std::nullopt,
                                 std::string_view console = {});
// The console of a machine as a recording names it: what of it changes a replay of the
// keys (a redirected standard output takes the report, and no key is awaited after it).
std::string console_description(bool stdout_is_console);
// What keeps `stroke` from being a key that a script gives, by the tables the parser reads
// (empty: nothing): a pair that is not a Shift-JIS lead and trail byte, a key that has no
// name, SHIFT with a key that takes none. Every parsed key passes, and format_key() of one
// that passes parses back to it; tests and the fuzzer hold the parser to both.
std::string_view scripted_stroke_fault(const machine::KeyStroke& stroke);
// One key as a script item's key part.
std::string format_key(const machine::KeyStroke& stroke);
// A virtual time as seconds with as many decimals as it needs (at most nine).
std::string format_seconds(machine::Cycles time);

// What --help says about SCRIPT, lines indented for its footer.
std::string_view key_script_help();

}  // namespace drops::host
