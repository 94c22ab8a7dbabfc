// SPDX-License-Identifier: MIT
#include "host/window/window_state.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <charconv>
#include <filesystem>
#include <system_error>

#include "host/cli/input_file.h"
#include "host/outputs/atomic_file.h"
#include "host/system/paths.h"
#include "host/system/streams.h"
#include "host/terminal/shown_text.h"

namespace drops::host {

namespace {

constexpr std::size_t kMostStateBytes = 4096;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

std::optional<int> number(std::string_view text, int least, int most) {
  int value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) return std::nullopt;
  if (value < least || value > most) return std::nullopt;
  return value;
}

std::optional<bool> flag(std::string_view text) {
  if (text == "yes") return true;
  if (text == "no") return false;
  return std::nullopt;
}

}  // namespace

std::string window_state_path(std::optional<std::string_view> state_home,
                              std::optional<std::string_view> home) {
  // A relative XDG_STATE_HOME counts as unset: state must not land wherever the program
  // happens to be started.
  if (state_home && state_home->starts_with('/')) {
    return std::string(*state_home) + "/drops/window.state";
  }
  if (home && !home->empty()) return std::string(*home) + "/.local/state/drops/window.state";
  return "";
}

std::string user_window_state_path() {
#ifdef _WIN32
  const auto local = system::environment_variable("LOCALAPPDATA");
  return local && !local->empty() ? *local + "\\drops\\window.state" : std::string();
#else
  return window_state_path(system::environment_variable("XDG_STATE_HOME"),
                           system::environment_variable("HOME"));
#endif
}

WindowState parse_window_state(std::string_view text) {
  WindowState state;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (key == "volume") state.volume = number(value, 0, 100);
    if (key == "mute") state.mute = flag(value);
    if (key == "fullscreen") state.fullscreen = flag(value);
    if (key == "scale") state.scale = number(value, 1, 16);
    if (key == "x") state.x = number(value, -100'000, 100'000);
    if (key == "y") state.y = number(value, -100'000, 100'000);
  }
  return state;
}

std::string format_window_state(const WindowState& state) {
  std::string text = "# drops: the window as it was last left (written by drops)\n";
  auto line = [&text](const char* key, const std::string& value) {
    text += std::string(key) + " = " + value + "\n";
  };
  if (state.volume) line("volume", std::to_string(*state.volume));
  if (state.mute) line("mute", *state.mute ? "yes" : "no");
  if (state.fullscreen) line("fullscreen", *state.fullscreen ? "yes" : "no");
  if (state.scale) line("scale", std::to_string(*state.scale));
  if (state.x) line("x", std::to_string(*state.x));
  if (state.y) line("y", std::to_string(*state.y));
  return text;
}

WindowState load_window_state(const std::string& path) {
  if (path.empty()) return {};
  const InputFileRead read = read_input_file(path, {.most_bytes = kMostStateBytes});
  if (read.outcome != InputFileRead::Outcome::kRead) return {};
  return parse_window_state(read.text);
}

std::string window_state_home_refusal() {
#ifdef _WIN32
  return {};
#else
  // The folder the state lives in: XDG_STATE_HOME when it is set to a full path, else HOME,
  // or the nearest folder above it that exists (where the first new folder would be made).
  const auto state_home = system::environment_variable("XDG_STATE_HOME");
  const bool from_state_home = state_home && state_home->starts_with('/');
  const auto home = from_state_home ? state_home : system::environment_variable("HOME");
  if (!home || home->empty()) return {};
  std::filesystem::path at(*home);
  struct stat info {};
  while (::stat(at.c_str(), &info) != 0 && at.has_parent_path() && at != at.parent_path()) {
    at = at.parent_path();
  }
  const uid_t user = ::geteuid();
  if (info.st_uid == user) return {};
  // As an administrator's `su` or `sudo` that keeps the user's HOME leaves it: the files
  // and folders made there would be the administrator's, and the user's own runs could not
  // replace them.
  return shown_text(at.string()) + " (" + (from_state_home ? "XDG_STATE_HOME" : "HOME") +
         ") belongs to another user (" + std::to_string(info.st_uid) +
         "), so nothing is written there";
#endif
}

bool save_window_state(const std::string& path, const WindowState& state, std::string& error) {
  if (path.empty()) return true;
  if (std::string refusal = window_state_home_refusal(); !refusal.empty()) {
    error = std::move(refusal);
    return false;
  }
#ifndef _WIN32
  // Only a regular file of the program's own is replaced: a link is not followed, and a
  // FIFO, which would keep the window from closing, is not opened.
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    error = shown_text(path) + (S_ISLNK(info.st_mode) ? ": is a symbolic link, not followed"
                                                      : ": is not a regular file");
    return false;
  }
#endif
  std::error_code made;
  std::filesystem::create_directories(system::path_from_utf8(path).parent_path(), made);
  if (made) {
    error = shown_text(path) + ": " + made.message();
    return false;
  }
  AtomicFile file;
  if (!file.open(path, error)) return false;
  file.write(format_window_state(state));
  return file.commit(error);
}

}  // namespace drops::host
