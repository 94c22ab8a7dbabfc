// SPDX-License-Identifier: MIT
// The window's options on the command line.
#include <gtest/gtest.h>

#include "host/cli/options.h"

namespace drops::host {
namespace {

ParsedCommandLine parse(const std::vector<std::string>& arguments) {
  return parse_command_line(arguments, HostSetting{});
}

TEST(WindowOptions, ScaleFullscreenAndMute) {
  const ParsedCommandLine defaults = parse({});
  ASSERT_TRUE(defaults.run);
  EXPECT_EQ(defaults.options.window_scale, 0);  // the largest that fits
  EXPECT_FALSE(defaults.options.fullscreen);
  EXPECT_FALSE(defaults.options.mute);

  const ParsedCommandLine chosen = parse({"--scale", "3", "--fullscreen", "--mute"});
  ASSERT_TRUE(chosen.run) << chosen.err_text;
  EXPECT_EQ(chosen.options.window_scale, 3);
  EXPECT_TRUE(chosen.options.fullscreen);
  EXPECT_TRUE(chosen.options.mute);
  EXPECT_EQ(parse({"--scale=16"}).options.window_scale, 16);
}

TEST(WindowOptions, AScaleThatIsNoWholeNumberFromOneToSixteenIsRefused) {
  for (const char* scale : {"0", "17", "-1", "2.5", "x", "", "3x"}) {
    const ParsedCommandLine parsed = parse({"--scale", scale});
    EXPECT_FALSE(parsed.run) << scale;
    EXPECT_EQ(parsed.exit_code, kExitCommandLineRefused) << scale;
    EXPECT_NE(parsed.err_text.find("--scale"), std::string::npos) << parsed.err_text;
  }
}

}  // namespace
}  // namespace drops::host
