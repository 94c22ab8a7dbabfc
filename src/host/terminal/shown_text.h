// SPDX-License-Identifier: MIT
// Text from outside the program (file names, option values, keys, a library's message) as
// a terminal may be shown it: every control character (C0, DEL, C1, and the marks that
// reorder or break a line) and every byte that is not part of valid UTF-8 written as \xHH,
// so that nothing in it can act on the terminal or pass itself off as something else.
#pragma once

#include <string>
#include <string_view>

namespace drops::host {

// `text` with what a terminal must not see written as \xHH; newlines too unless
// `keep_newlines`.
std::string shown_text(std::string_view text, bool keep_newlines = false);

// An error report for standard error: every line of `message` shown as above and started
// with "drops: ", each ended by a newline.
std::string error_report(std::string_view message);

}  // namespace drops::host
