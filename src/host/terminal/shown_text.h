// SPDX-License-Identifier: MIT
// Text from outside the program (file names, option values, keys, a library's message) as
// a terminal may be shown it: every control character (C0, DEL, C1, and the marks that
// reorder or break a line) and every byte that is not part of valid UTF-8 written as \xHH,
// so that nothing in it can act on the terminal or pass itself off as something else.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace drops::host {

// `text` with what a terminal must not see written as \xHH; newlines too unless
// `keep_newlines`.
std::string shown_text(std::string_view text, bool keep_newlines = false);

// An error report for standard error: every line of `message` shown as above and started
// with "drops: ", each ended by a newline.
std::string error_report(std::string_view message);

// The columns a terminal gives the character that starts `text` (UTF-8), and its length in
// bytes: two for the wide characters of East Asian scripts (kana, kanji, the full-width
// forms), one for the others. `text` is not empty.
std::pair<int, std::size_t> terminal_character(std::string_view text);

// The columns `text` takes on a terminal.
std::size_t terminal_columns(std::string_view text);

}  // namespace drops::host
