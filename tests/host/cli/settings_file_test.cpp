// SPDX-License-Identifier: MIT
// The settings file: what a line may say, where the file is, that the command line wins,
// that only a window run reads it, and that what it cannot be is refused by name.
#include "host/cli/settings_file.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "host/cli/options.h"
#include "host/scratch_folder.h"
#include "host/video_run.h"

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

  // A byte order mark, and comments after a value.
  const SettingsParse marked =
      parse_settings("\xEF\xBB\xBFmute = on # quiet at work\nvolume=30# no space\n#x = 1\n");
  ASSERT_TRUE(marked.ok()) << marked.error;
  ASSERT_EQ(marked.settings.size(), 2u);
  EXPECT_EQ(marked.settings[0].key, "mute");
  EXPECT_EQ(marked.settings[0].value, "on");
  EXPECT_EQ(marked.settings[1].value, "30");

  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"scale = 2\nscael = 3", "2: unknown setting \"scael\""},
      {"\n\nvolume", "3: \"volume\" is not key = value"},
      {"mute =", "1: mute has no value"},
      {"mute = # off", "1: mute has no value"},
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

TEST(SettingsFile, EveryYesAndNoWordIsTakenAndNamedWhenOneIsWrong) {
  EXPECT_EQ(setting_flag_words(), "true, yes, on, 1 or false, no, off, 0");
  for (const std::string_view word : kSettingYesWords) EXPECT_EQ(setting_flag(word), true);
  for (const std::string_view word : kSettingNoWords) EXPECT_EQ(setting_flag(word), false);
  EXPECT_EQ(setting_flag("YES"), true);
  EXPECT_EQ(setting_flag("Off"), false);
  EXPECT_EQ(setting_flag("mute"), std::nullopt);
  EXPECT_EQ(setting_flag("2"), std::nullopt);
}

// A host with a display, where a run opens a window and so takes the settings file.
HostSetting with_display() {
  HostSetting host;
  host.environment = {"DISPLAY=:0"};
  return host;
}

TEST(SettingsFile, TheCommandLineWinsAndNoConfigLeavesTheFileOut) {
  LauncherTexts texts;
  texts.settings_path = "drops.conf";
  texts.settings_text = "scale = 3\nfullscreen = true\nvolume = 25\nmute = yes\nspeed = 2\n";
  const HostSetting host = with_display();
  ParsedCommandLine from_file = parse_command_line({}, host, texts);
  ASSERT_TRUE(from_file.run) << from_file.err_text;
  EXPECT_EQ(from_file.options.window_scale, 3);
  EXPECT_TRUE(from_file.options.fullscreen);
  EXPECT_EQ(from_file.options.volume, 25);
  EXPECT_TRUE(from_file.options.mute);
  EXPECT_EQ(from_file.options.speed, 2.0);

  ParsedCommandLine given =
      parse_command_line({"--scale", "1", "--volume", "80", "--speed", "0.5"}, host, texts);
  ASSERT_TRUE(given.run) << given.err_text;
  EXPECT_EQ(given.options.window_scale, 1);
  EXPECT_EQ(given.options.volume, 80);
  EXPECT_EQ(given.options.speed, 0.5);
  EXPECT_TRUE(given.options.mute);  // not on the command line: the file's

  ParsedCommandLine skipped = parse_command_line({"--no-config"}, host, texts);
  ASSERT_TRUE(skipped.run);
  EXPECT_EQ(skipped.options.window_scale, 0);
  EXPECT_FALSE(skipped.options.mute);
  EXPECT_EQ(skipped.options.volume, 100);

  texts.settings_text = "volume = 101\n";
  ParsedCommandLine refused = parse_command_line({}, host, texts);
  EXPECT_FALSE(refused.run);
  EXPECT_EQ(refused.exit_code, kExitCommandLineRefused);
  EXPECT_EQ(refused.err_text,
            "drops: drops.conf:1: volume: \"101\" is not a whole number from 0 to 100\n");
  EXPECT_TRUE(parse_command_line({"--no-config"}, host, texts).run);

  // Each message says its setting once.
  texts.settings_text = "\nmute = mute\n";
  EXPECT_EQ(parse_command_line({}, host, texts).err_text,
            "drops: drops.conf:2: mute: \"mute\" is not one of true, yes, on, 1 or false, no, "
            "off, 0\n");
  texts.settings_text = "speed = fast\n";
  EXPECT_EQ(parse_command_line({}, host, texts).err_text,
            "drops: drops.conf:1: speed: \"fast\" is not a number from 0.01 to 1000 (times wall "
            "time) or max\n");
  texts.settings_text = "video-size = 1280x720\n";
  EXPECT_EQ(parse_command_line({}, host, texts).err_text,
            "drops: drops.conf:1: video-size: \"1280x720\" is not 640x400 or 1280x800\n");
}

TEST(SettingsFile, AHeadlessRunTakesNothingFromTheFile) {
  LauncherTexts texts;
  texts.settings_path = "drops.conf";
  texts.settings_text = "speed = 1\nmute = yes\nvolume = 7\n";
  // --headless, or no display to open a window on.
  for (const auto& [arguments, host] :
       {std::pair{std::vector<std::string>{"--headless", "--duration", "3"}, with_display()},
        std::pair{std::vector<std::string>{"--duration", "3"}, HostSetting{}}}) {
    const ParsedCommandLine parsed = parse_command_line(arguments, host, texts);
    ASSERT_TRUE(parsed.run) << parsed.err_text;
    EXPECT_EQ(parsed.options.speed, std::nullopt);  // the headless default: unthrottled
    EXPECT_FALSE(parsed.options.mute);
    EXPECT_TRUE(parsed.options.from_settings_file.empty());
  }
  // Not even a bad file stops a headless run.
  texts.settings_text = "speed = 1\nspeed = 2\n";
  EXPECT_TRUE(parse_command_line({"--headless"}, with_display(), texts).run);

  // A run that wanted a window and falls back to headless loses what the file gave, and
  // keeps what the command line gave.
  texts.settings_text = "speed = 1\nmute = yes\nvolume = 7\nvideo-size = 640x400\n";
  const ParsedCommandLine window = parse_command_line({"--volume", "50"}, with_display(), texts);
  ASSERT_TRUE(window.run) << window.err_text;
  EXPECT_EQ(window.options.speed, 1.0);
  EXPECT_EQ(window.options.video_size, VideoSize::kNative);
  const Options headless = without_settings_file(window.options);
  EXPECT_EQ(headless.speed, std::nullopt);
  EXPECT_EQ(headless.video_size, std::nullopt);
  EXPECT_FALSE(headless.mute);
  EXPECT_EQ(headless.volume, 50);
}

TEST(SettingsFile, ShowSettingsSaysEachValueAndWhereItCameFrom) {
  LauncherTexts texts;
  texts.settings_path = "/home/u/.config/drops/drops.conf";
  texts.settings_text =
      "# mine\nspeed = 2\nmute = yes\nvideo-quality = lossless\nvideo-size = 640x400\n";
  const ParsedCommandLine shown =
      parse_command_line({"--show-settings", "--volume", "40"}, with_display(), texts);
  EXPECT_FALSE(shown.run);
  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_EQ(shown.out_text,
            "settings file: /home/u/.config/drops/drops.conf (read)\n"
            "  scale               the largest that fits     default\n"
            "  fullscreen          false                     default\n"
            "  volume              40                        the command line\n"
            "  mute                true                      /home/u/.config/drops/drops.conf:3\n"
            "  speed               2                         /home/u/.config/drops/drops.conf:2\n"
            "  language            en                        the user's language\n"
            "  speaker             exact                     default\n"
            "  video-quality       lossless                  /home/u/.config/drops/drops.conf:4\n"
            "  video-size          640x400                   /home/u/.config/drops/drops.conf:5\n"
            "  pause-on-focus-loss false                     default\n");
  const ParsedCommandLine headless =
      parse_command_line({"--show-settings", "--headless"}, with_display(), texts);
  EXPECT_EQ(headless.out_text,
            "settings file: /home/u/.config/drops/drops.conf (not read: a headless run takes no "
            "settings from it)\n"
            "  scale               the largest that fits     default\n"
            "  fullscreen          false                     default\n"
            "  volume              100                       default\n"
            "  mute                false                     default\n"
            "  speed               max                       default\n"
            "  language            en                        the user's language\n"
            "  speaker             exact                     default\n"
            "  video-quality       normal                    default\n"
            "  video-size          MP4 1280x800, GIF 640x400 default\n"
            "  pause-on-focus-loss false                     default\n");
  // What the window remembers stands where nothing else says, as a run in a window takes
  // it; a headless run takes none of it.
  texts.remembered = {.path = "/home/u/.local/state/drops/window.state",
                      .scale = 2,
                      .fullscreen = true,
                      .volume = 30,
                      .mute = false};
  EXPECT_EQ(
      parse_command_line({"--show-settings", "--volume", "40"}, with_display(), texts).out_text,
      "settings file: /home/u/.config/drops/drops.conf (read)\n"
      "  scale               2                         /home/u/.local/state/drops/window.state "
      "(the "
      "window as last left)\n"
      "  fullscreen          true                      /home/u/.local/state/drops/window.state "
      "(the "
      "window as last left)\n"
      "  volume              40                        the command line\n"
      "  mute                true                      /home/u/.config/drops/drops.conf:3\n"
      "  speed               2                         /home/u/.config/drops/drops.conf:2\n"
      "  language            en                        the user's language\n"
      "  speaker             exact                     default\n"
      "  video-quality       lossless                  /home/u/.config/drops/drops.conf:4\n"
      "  video-size          640x400                   /home/u/.config/drops/drops.conf:5\n"
      "  pause-on-focus-loss false                     default\n");
  EXPECT_EQ(parse_command_line({"--show-settings", "--headless"}, with_display(), texts).out_text,
            headless.out_text);
  // A file it would refuse is refused here too.
  texts.settings_text = "speed = 0\n";
  EXPECT_EQ(parse_command_line({"--show-settings"}, with_display(), texts).exit_code,
            kExitCommandLineRefused);
}

// The program itself, with `config` as its XDG_CONFIG_HOME and a display named (no window
// opens: each case ends before a run).
testing::Finished run_with_settings(const std::vector<std::string>& arguments,
                                    const std::string& config, const std::string& scratch_file,
                                    bool as_another_user = false) {
  std::vector<std::string> argv = {"/usr/bin/timeout", "20"};
  if (as_another_user) {
    argv.insert(argv.end(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  }
  argv.push_back(DROPS_BINARY);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return testing::run_to_end(
      argv, scratch_file, testing::test_environment({"XDG_CONFIG_HOME=" + config, "DISPLAY=:0"}));
}

TEST(SettingsFile, WhatCannotBeASettingsFileIsRefusedByNameAndNeverReadForVersionOrHelp) {
  testing::ScratchFolder scratch;
  // Readable by the other user the unreadable case runs as.
  std::filesystem::permissions(scratch.folder(), std::filesystem::perms::all);
  const std::string config = scratch.file("config");
  const std::string folder = config + "/drops";
  const std::string path = folder + "/drops.conf";
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(config, std::filesystem::perms::all);
  std::filesystem::permissions(folder, std::filesystem::perms::all);
  auto write = [&](const std::string& text) { std::ofstream(path, std::ios::binary) << text; };
  auto clear = [&] { std::filesystem::remove_all(path); };

  const struct {
    const char* name;
    std::function<void()> make;
    const char* reason;  // after "drops: PATH: "; empty for a file that is taken
    bool as_another_user = false;
  } cases[] = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
       "is a named pipe (FIFO), not a file"},
      {"device", [&] { ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 5)), 0); },
       "is a device, not a file"},
      {"folder", [&] { std::filesystem::create_directory(path); }, "is a folder, not a file"},
      {"unreadable",
       [&] {
         write("mute = yes\n");
         std::filesystem::permissions(path, std::filesystem::perms::owner_write);
       },
       "cannot be read: Permission denied", true},
      {"loop", [&] { std::filesystem::create_symlink("drops.conf", path); },
       "is a symbolic link that leads round in a loop"},
      {"dangling", [&] { std::filesystem::create_symlink("nothing-here", path); },
       "is a symbolic link to nothing"},
      {"oversize", [&] { write(std::string(kMostSettingsFileBytes + 1, '#')); },
       "is larger than 64 KiB, too large for what it should hold"},
      {"bom and comments", [&] { write("\xEF\xBB\xBFmute = yes # at work\n# all\n"); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    c.make();
    const testing::Finished shown =
        run_with_settings({"--show-settings"}, config, scratch.file("show"), c.as_another_user);
    if (*c.reason == '\0') {
      EXPECT_EQ(shown.exit_code, 0) << shown.err;
      EXPECT_NE(shown.out.find("mute                true                      " + path + ":1\n"),
                std::string::npos)
          << shown.out;
      continue;
    }
    EXPECT_EQ(shown.exit_code, kExitCommandLineRefused);
    EXPECT_EQ(shown.err,
              "drops: " + path + ": " + c.reason + " (--no-config leaves the settings file out)\n");
    EXPECT_EQ(shown.out, "");
    // Left out, or never needed: the file is not read at all.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"--help"},
          std::vector<std::string>{"--no-config", "--show-settings"},
          std::vector<std::string>{"--headless", "--duration", "1", "--keys", ""}}) {
      const testing::Finished finished =
          run_with_settings(arguments, config, scratch.file("other"), c.as_another_user);
      EXPECT_EQ(finished.exit_code, 0) << arguments[0] << ": " << finished.err;
      EXPECT_EQ(finished.err, "") << arguments[0];
    }
  }
  clear();
}

}  // namespace
}  // namespace drops::host
