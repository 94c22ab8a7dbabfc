// The settings file: what a line may say, where the file is, and that the command line wins.
#include "host/cli/settings_file.h"

#include <gtest/gtest.h>

#include "host/cli/options.h"

namespace drops::host {
namespace {

TEST(SettingsFile, LinesAreKeyEqualsValueWithCommentsAndBadOnesAreNamed) {
  const SettingsParse good = parse_settings(
      "# my settings\n\n  Scale = 2 \r\nfullscreen=yes\nvolume = 40\nmute = off\nspeed = max");
  ASSERT_TRUE(good.ok()) << good.error;
  ASSERT_EQ(good.settings.size(), 5u);
  EXPECT_EQ(good.settings[0].key, "scale");
  EXPECT_EQ(good.settings[0].value, "2");
  EXPECT_EQ(good.settings[0].line, 3);
  EXPECT_EQ(good.settings[4].value, "max");

  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"scale = 2\nscael = 3", "2: unknown setting \"scael\""},
      {"\n\nvolume", "3: \"volume\" is not key = value"},
      {"mute =", "1: mute has no value"},
      {"speed = 2\nspeed = 3", "2: speed is set twice"},
  };
  for (const auto& c : bad) {
    const SettingsParse parse = parse_settings(c.text);
    EXPECT_TRUE(parse.error.starts_with(c.error)) << c.text << " gave " << parse.error;
    EXPECT_TRUE(parse.settings.empty());
  }
}

TEST(SettingsFile, TheFileIsUnderXdgConfigHomeOrHome) {
  EXPECT_EQ(settings_path("/x/conf", "/home/u"), "/x/conf/drops/drops.conf");
  EXPECT_EQ(settings_path(std::nullopt, "/home/u"), "/home/u/.config/drops/drops.conf");
  EXPECT_EQ(settings_path("relative", "/home/u"), "/home/u/.config/drops/drops.conf");
  EXPECT_EQ(settings_path("", "/home/u"), "/home/u/.config/drops/drops.conf");
  EXPECT_EQ(settings_path(std::nullopt, std::nullopt), "");
}

TEST(SettingsFile, TheCommandLineWinsAndNoConfigLeavesTheFileOut) {
  LauncherTexts texts;
  texts.settings_path = "drops.conf";
  texts.settings_text = "scale = 3\nfullscreen = true\nvolume = 25\nmute = yes\nspeed = 2\n";
  ParsedCommandLine from_file = parse_command_line({}, {}, texts);
  ASSERT_TRUE(from_file.run) << from_file.err_text;
  EXPECT_EQ(from_file.options.window_scale, 3);
  EXPECT_TRUE(from_file.options.fullscreen);
  EXPECT_EQ(from_file.options.volume, 25);
  EXPECT_TRUE(from_file.options.mute);
  EXPECT_EQ(from_file.options.speed, 2.0);

  ParsedCommandLine given =
      parse_command_line({"--scale", "1", "--volume", "80", "--speed", "0.5"}, {}, texts);
  ASSERT_TRUE(given.run) << given.err_text;
  EXPECT_EQ(given.options.window_scale, 1);
  EXPECT_EQ(given.options.volume, 80);
  EXPECT_EQ(given.options.speed, 0.5);
  EXPECT_TRUE(given.options.mute);  // not on the command line: the file's

  ParsedCommandLine skipped = parse_command_line({"--no-config"}, {}, texts);
  ASSERT_TRUE(skipped.run);
  EXPECT_EQ(skipped.options.window_scale, 0);
  EXPECT_FALSE(skipped.options.mute);
  EXPECT_EQ(skipped.options.volume, 100);

  texts.settings_text = "volume = 101\n";
  ParsedCommandLine refused = parse_command_line({}, {}, texts);
  EXPECT_FALSE(refused.run);
  EXPECT_EQ(refused.exit_code, kExitCommandLineRefused);
  EXPECT_EQ(refused.err_text,
            "drops: drops.conf:1: volume: \"101\" is not a whole number from 0 to 100\n");
  EXPECT_TRUE(parse_command_line({"--no-config"}, {}, texts).run);
}

}  // namespace
}  // namespace drops::host
