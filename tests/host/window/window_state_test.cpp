// SPDX-License-Identifier: MIT
// What the window remembers: its file's lines, read back, and where the file is.
#include "host/window/window_state.h"

#include <gtest/gtest.h>

namespace drops::host {
namespace {

TEST(WindowState, ReadsBackWhatItWritesAndLeavesOutWhatItCannotUse) {
  const WindowState state{
      .volume = 70, .mute = true, .fullscreen = false, .scale = 2, .x = -5, .y = 40};
  EXPECT_EQ(parse_window_state(format_window_state(state)), state);
  const WindowState odd = parse_window_state(
      "volume = 250\nmute = maybe\nscale = 0\nx = 12\nfullscreen=yes\r\nnonsense\ny = 3 4\n");
  WindowState usable;
  usable.fullscreen = true;
  usable.x = 12;
  EXPECT_EQ(odd, usable);

  EXPECT_EQ(window_state_path("/s", "/h"), "/s/drops/window.state");
  EXPECT_EQ(window_state_path("relative", "/h"), "/h/.local/state/drops/window.state");
  EXPECT_EQ(window_state_path(std::nullopt, "/h"), "/h/.local/state/drops/window.state");
  EXPECT_EQ(window_state_path(std::nullopt, std::nullopt), "");
}

}  // namespace
}  // namespace drops::host
