// SPDX-License-Identifier: MIT
#include "host/terminal/shown_text.h"

#include <gtest/gtest.h>

namespace drops::host {
namespace {

TEST(ShownText, ControlsAndWhatIsNotUtf8AreWrittenAsBytes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain name.png", "plain name.png"},
      {"何 ｱ é", "何 ｱ é"},                // UTF-8 stays as it is
      {"\x1B]0;T\x07", "\\x1B]0;T\\x07"},  // C0
      {"a\x7F", "a\\x7F"},                 // DEL
      {"\xC2\x9B"
       "31m",
       "\\xC2\\x9B31m"},  // C1 (CSI) in UTF-8
      {"\xE2\x80\xAE"
       "gnp.exe",
       "\\xE2\\x80\\xAEgnp.exe"},                    // right-to-left override
      {"\xFF\xFE", "\\xFF\\xFE"},                    // bytes UTF-8 never has
      {"\xC0\xAF", "\\xC0\\xAF"},                    // an overlong '/'
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // beyond U+10FFFF
      {"\xE4\xBD", "\\xE4\\xBD"},                    // cut short
      {"\xE4\xBDx", "\\xE4\\xBDx"},                  // broken by a plain byte
      {"line\nnext", "line\\x0Anext"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(shown_text(text), shown) << shown;
  EXPECT_EQ(shown_text("line\nnext", /*keep_newlines=*/true), "line\nnext");
  // Showing is idempotent: what it gives has nothing left to escape.
  for (const auto& [text, shown] : cases) EXPECT_EQ(shown_text(shown), shown);
}

TEST(ShownText, EveryLineOfAnErrorReportStartsWithTheProgramsName) {
  EXPECT_EQ(error_report("a.wav: No space left on device\nb\x1B.gif: Input/output error"),
            "drops: a.wav: No space left on device\ndrops: b\\x1B.gif: Input/output error\n");
  EXPECT_EQ(error_report("one"), "drops: one\n");
  EXPECT_EQ(error_report(""), "");
}

}  // namespace
}  // namespace drops::host
