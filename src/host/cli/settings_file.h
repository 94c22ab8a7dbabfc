// The settings file, $XDG_CONFIG_HOME/drops/drops.conf (or ~/.config/drops/drops.conf;
// %APPDATA%\drops\drops.conf on Windows):
// lines of `key = value` for the options a user sets once (scale, fullscreen, volume, mute,
// speed); '#' starts a comment line. The command line wins over it.
#pragma once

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
inline constexpr std::string_view kSettingKeys[] = {"scale", "fullscreen", "volume", "mute",
                                                    "speed"};

// Reads the file's text: every line empty, a comment, or `key = value` with a known key.
SettingsParse parse_settings(std::string_view text);

// A yes/no value: true, false, yes, no, on, off, 1, 0 (in any case); nothing otherwise.
std::optional<bool> setting_flag(std::string_view value);

// Where the settings file is, from XDG_CONFIG_HOME or HOME; empty when neither is set.
std::string settings_path(std::optional<std::string_view> xdg_config_home,
                          std::optional<std::string_view> home);
// On Windows: %APPDATA%\drops\drops.conf; empty when APPDATA is not set.
std::string windows_settings_path(std::optional<std::string_view> app_data);

// This system's settings file, from the process's environment.
std::string user_settings_path();

}  // namespace drops::host
