// SPDX-License-Identifier: MIT
#include "host/cli/settings_file.h"

#include <algorithm>
#include <cctype>
#include <span>

#include "host/system/language.h"
#include "host/system/streams.h"

namespace drops::host {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string known_keys() {
  std::string keys;
  for (const std::string_view key : kSettingKeys) {
    if (!keys.empty()) keys += ", ";
    keys += key;
  }
  return keys;
}

}  // namespace

SettingsParse parse_settings(std::string_view text) {
  SettingsParse parse;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a UTF-8 byte order mark
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    // No value holds a '#': one starts a comment wherever it stands.
    line = trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const std::size_t equals = line.find('=');
    const std::string where = std::to_string(number) + ": ";
    if (equals == std::string_view::npos) {
      parse.error = where + tr_format("\"{}\" is not key = value", line);
      break;
    }
    const std::string key = lower(trimmed(line.substr(0, equals)));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (std::ranges::find(kSettingKeys, key) == std::end(kSettingKeys)) {
      parse.error = where + tr_format("unknown setting \"{}\" (known: {})", key, known_keys());
      break;
    }
    if (value.empty()) {
      parse.error = where + tr_format("{} has no value", key);
      break;
    }
    if (std::ranges::any_of(parse.settings, [&](const Setting& s) { return s.key == key; })) {
      parse.error = where + tr_format("{} is set twice", key);
      break;
    }
    parse.settings.push_back({key, std::string(value), number});
  }
  if (!parse.ok()) parse.settings.clear();
  return parse;
}

std::string setting_flag_words() {
  const auto listed = [](std::span<const std::string_view> words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
      text += (i == 0 ? "" : ", ") + std::string(words[i]);
    }
    return text;
  };
  return tr_format("{} or {}", listed(kSettingYesWords), listed(kSettingNoWords));
}

std::optional<bool> setting_flag(std::string_view value) {
  const std::string word = lower(value);
  if (std::ranges::find(kSettingYesWords, word) != std::end(kSettingYesWords)) return true;
  if (std::ranges::find(kSettingNoWords, word) != std::end(kSettingNoWords)) return false;
  return std::nullopt;
}

std::string settings_path(std::optional<std::string_view> xdg_config_home,
                          std::optional<std::string_view> home) {
  // An empty or relative XDG_CONFIG_HOME is to be ignored.
  if (xdg_config_home && xdg_config_home->starts_with('/')) {
    return std::string(*xdg_config_home) + "/drops/drops.conf";
  }
  if (home && !home->empty()) return std::string(*home) + "/.config/drops/drops.conf";
  return {};
}

std::string windows_settings_path(std::optional<std::string_view> app_data) {
  if (!app_data || app_data->empty()) return {};
  return std::string(*app_data) + "\\drops\\drops.conf";
}

std::string user_settings_path() {
  const auto variable = [](const char* name) { return system::environment_variable(name); };
#ifdef _WIN32
  return windows_settings_path(variable("APPDATA"));
#else
  return settings_path(variable("XDG_CONFIG_HOME"), variable("HOME"));
#endif
}

}  // namespace drops::host
