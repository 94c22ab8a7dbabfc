// SPDX-License-Identifier: MIT
// Text from outside that the program prints, fed escape bytes through every way in: an
// escape sequence that would set the terminal's title (ESC ... BEL), a C1 control (CSI as
// U+009B) and a mark that reverses a line (U+202E). Each is shown as \xHH, never sent raw.
#include <gtest/gtest.h>

#include "host/scratch_folder.h"
#include "host/shell_run.h"

namespace drops::host {
namespace {

using testing::run_shell;
using testing::ScratchFolder;
using testing::ShellRun;

TEST(OutsideText, EscapeBytesFromEveryInputArePrintedEscaped) {
  ScratchFolder scratch;
  struct Case {
    const char* what;
    const char* script;  // $S is the scratch folder, $X the hostile text
    const char* said;    // what the output says around it
  };
  const Case cases[] = {
      {"a key file's console line",
       "printf '# console: %s\\na@1\\n' \"$X\" > $S/k.keys; $DROPS --headless --keys @$S/k.keys "
       "--duration 3 >/dev/null",
       "recorded with"},
      {"a key file's name",
       "printf 'zzz@1\\n' > \"$S/k$X.keys\"; $DROPS --headless "
       "--keys \"@$S/k$X.keys\" --duration 1",
       "--keys:"},
      {"a missing key file", "$DROPS --headless --keys \"@$S/none$X.keys\" --duration 1",
       "does not exist"},
      {"the settings file's path",
       "mkdir -p \"$S/c$X/drops\"; echo 'volume = 50' > \"$S/c$X/drops/drops.conf\"; "
       "XDG_CONFIG_HOME=\"$S/c$X\" DISPLAY=:999 $DROPS --show-settings",
       "settings file:"},
      {"a settings file's line",
       "mkdir -p $S/d/drops; printf 'volume = %s\\n' \"$X\" > $S/d/drops/drops.conf; "
       "XDG_CONFIG_HOME=$S/d DISPLAY=:999 $DROPS --show-settings",
       "volume"},
      {"an output's folder", "$DROPS --headless --keys '' --trace \"$S/no$X/t.jsonl\"",
       "No such file"},
      {"an output's name",
       "mkdir \"$S/f$X.jsonl\"; $DROPS --headless --keys '' --trace "
       "\"$S/f$X.jsonl\"",
       "is a folder"},
      {"HOME, in the settings file's path",
       "mkdir -p \"$S/h$X/.config/drops\"; touch \"$S/h$X/.config/drops/drops.conf\"; "
       "unset XDG_CONFIG_HOME; HOME=\"$S/h$X\" $DROPS --show-settings --headless",
       "settings file:"},
  };
  for (const Case& c : cases) {
    const ShellRun run =
        run_shell("S=" + scratch.folder().string() +
                  "; X=$(printf '\\033]0;owned\\007\\302\\233\\342\\200\\256'); " + c.script);
    SCOPED_TRACE(c.what);
    EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\\x1B]0;owned\\x07"), std::string::npos) << run.output;
    for (const char* raw : {"\x1b", "\x07", "\xc2\x9b", "\xe2\x80\xae"}) {
      EXPECT_EQ(run.output.find(raw), std::string::npos) << run.output;
    }
  }
}

}  // namespace
}  // namespace drops::host
