// SPDX-License-Identifier: MIT
// The settings file, $XDG_CONFIG_HOME/drops/drops.conf (or ~/.config/drops/drops.conf;
// %APPDATA%\drops\drops.conf on Windows):
// lines of `key = value` for the window's options a user sets once (scale, fullscreen,
// volume, mute, speed, pause-on-focus-loss); '#' starts a comment that runs to the line's end, and
// a UTF-8 byte order mark may open the file. The command line wins over it; a headless run reads
// none of it, so that what a headless run does never depends on a person's own settings.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drops::host {

struct Setting {
  std::string key;    // as written, lower case
  std::string value;  // as written, without the spaces around it
  int line = 0;       // 1-based, for messages
};

struct SettingsParse {
  std::vector<Setting> settings;  // in the file's order
  std::string error;              // empty when good, else "LINE: what is wrong"
  bool ok() const { return error.empty(); }
};

// The keys the file may set.
inline constexpr std::string_view kSettingKeys[] = {
    "scale",    "fullscreen", "volume",        "mute",       "speed",
    "language", "speaker",    "video-quality", "video-size", "pause-on-focus-loss"};

// Reads the file's text: every line empty, a comment, or `key = value` with a known key.
SettingsParse parse_settings(std::string_view text);

// The words a yes/no value may be (in any case), yes words first.
inline constexpr std::string_view kSettingYesWords[] = {"true", "yes", "on", "1"};
inline constexpr std::string_view kSettingNoWords[] = {"false", "no", "off", "0"};
// "true, yes, on, 1 or false, no, off, 0", for messages and help.
std::string setting_flag_words();
// A yes/no value; nothing when it is none of the words above.
std::optional<bool> setting_flag(std::string_view value);

// The most bytes a settings file may have (a few lines are all it needs).
inline constexpr std::size_t kMostSettingsFileBytes = 64 * 1024;

// Where the settings file is, from XDG_CONFIG_HOME or HOME; empty when neither is set.
std::string settings_path(std::optional<std::string_view> xdg_config_home,
                          std::optional<std::string_view> home);
// On Windows: %APPDATA%\drops\drops.conf; empty when APPDATA is not set.
std::string windows_settings_path(std::optional<std::string_view> app_data);

// This system's settings file, from the process's environment.
std::string user_settings_path();

}  // namespace drops::host
