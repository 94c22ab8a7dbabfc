// SPDX-License-Identifier: MIT
#include "host/cli/options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string_view>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "host/cli/input_file.h"
#include "host/cli/settings_file.h"
#include "host/cli/shown_value.h"
#include "host/outputs/atomic_file.h"
#include "host/outputs/video_recording.h"
#include "host/system/desktop.h"
#include "host/system/language.h"
#include "host/terminal/shown_text.h"
#include "session/limits.h"

namespace drops::host {

namespace {

using machine::Cycles;

// The options as they were written, before they are checked.
struct RawOptions {
  bool headless = false;
  std::string speed;
  std::optional<std::string> keys;
  std::string trace;
  std::vector<std::string> screenshots;
  std::string audio;
  std::vector<std::string> videos;
  std::string video_quality = "normal";
  std::optional<std::string> video_size;
  std::string speaker = "exact";
  bool record_audio_exact = false;
  std::string text_lines = "25";
  std::string colours = "16";
  std::string timer_clock = "2457600";
  std::string dos_version = "5.00";
  std::optional<std::string> console_encoding;
  std::string duration;
  std::optional<std::string> scale;
  bool fullscreen = false;
  bool mute = false;
  bool pause_on_focus_loss = false;
  std::optional<std::string> volume;
  std::optional<std::string> start_at;
  std::optional<std::string> record_keys;
  bool no_config = false;
  bool show_settings = false;
  std::optional<std::string> language;
};

// A refusal of the command line: the message for standard error.
struct Refusal {
  std::string message;
};

template <typename Value>
struct Choice {
  std::string_view text;
  Value value;
};

// The options whose value may not be empty (--keys '' is a keyboard never touched).
constexpr std::array kValuesNeverEmpty{"--speed",        "--trace",        "--screenshot",
                                       "--record-audio", "--record-video", "--duration",
                                       "--scale",        "--volume",       "--start-at"};

constexpr std::array<Choice<system::Language>, 2> kLanguages{
    {{"en", system::Language::kEnglish}, {"ja", system::Language::kJapanese}}};
constexpr std::array<Choice<VideoQuality>, 2> kVideoQualities{
    {{"normal", VideoQuality::kNormal}, {"lossless", VideoQuality::kLossless}}};
constexpr std::array<Choice<VideoSize>, 2> kVideoSizes{
    {{"640x400", VideoSize::kNative}, {"1280x800", VideoSize::kDoubled}}};
constexpr std::array<Choice<session::Speaker>, 2> kSpeakers{
    {{"exact", session::Speaker::kExact}, {"filtered", session::Speaker::kFiltered}}};
constexpr std::array<Choice<ConsoleEncoding>, 2> kConsoleEncodings{
    {{"utf-8", ConsoleEncoding::kUtf8}, {"shift-jis", ConsoleEncoding::kShiftJis}}};

template <typename Value, std::size_t N>
Value choose(std::string_view option, const std::string& text,
             const std::array<Choice<Value>, N>& choices) {
  for (const auto& choice : choices) {
    if (choice.text == text) return choice.value;
  }
  std::string allowed;
  for (const auto& choice : choices) {
    allowed =
        allowed.empty() ? std::string(choice.text) : tr_format("{} or {}", allowed, choice.text);
  }
  throw Refusal{tr_format("{}: {} is not {}", option, shown_value(text), allowed)};
}

// One of the numbers the run accepts (session/limits.h), written as it is there.
template <typename Value, std::size_t N>
Value choose_number(std::string_view option, const std::string& text,
                    const std::array<Value, N>& values) {
  std::array<Choice<Value>, N> choices;
  std::array<std::string, N> texts;
  for (std::size_t i = 0; i < N; ++i) {
    texts[i] = std::to_string(values[i]);
    choices[i] = {texts[i], values[i]};
  }
  return choose(option, text, choices);
}

bool ends_with_ignoring_case(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  return std::equal(end.begin(), end.end(), text.end() - end.size(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

void check_output(std::string_view option, const std::string& path, std::string_view extension) {
  // "-" is standard output, which has no name to end in anything.
  if (!extension.empty() && path != "-" && !ends_with_ignoring_case(path, extension)) {
    throw Refusal{tr_format("{}: {} does not end in {}", option, shown_value(path), extension)};
  }
  std::string error;
  if (!check_output_path(path, error)) {
    // The path as given, shown as every value is (the error shows it unquoted).
    const std::string plain = shown_text(path);
    const std::string shown = shown_value(path);
    for (std::size_t at = error.find(plain); !plain.empty() && at != std::string::npos;
         at = error.find(plain, at + shown.size())) {
      error.replace(at, plain.size(), shown);
    }
    throw Refusal{fmt::format("{}: {}", option, error)};
  }
}

Cycles seconds(std::string_view option, std::string_view text) {
  const auto cycles = parse_virtual_seconds(text);
  if (!cycles) {
    throw Refusal{
        tr_format("{}: {} is not a time in seconds (such as 1.5)", option, shown_value(text))};
  }
  return *cycles;
}

double speed(const std::string& text) {
  if (text == "max") return kUnthrottled;
  double factor = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), factor);
  if (text.empty() || result.ec != std::errc{} || result.ptr != text.data() + text.size() ||
      !(factor >= kSlowestSpeed && factor <= kFastestSpeed)) {
    throw Refusal{tr_format("--speed: {} is not a number from {} to {} (times wall time) or max",
                            shown_value(text), kSlowestSpeed, kFastestSpeed)};
  }
  return factor;
}

// A whole window scale from 1 to kMostWindowScale.
int window_scale(const std::string& text) {
  constexpr int kMostWindowScale = 16;
  int scale = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), scale);
  if (text.empty() || result.ec != std::errc{} || result.ptr != text.data() + text.size() ||
      scale < 1 || scale > kMostWindowScale) {
    throw Refusal{tr_format("--scale: {} is not a whole number from 1 to {}", shown_value(text),
                            kMostWindowScale)};
  }
  return scale;
}

// A whole percentage from 0 to 100.
int volume(const std::string& text) {
  int percent = -1;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), percent);
  if (text.empty() || result.ec != std::errc{} || result.ptr != text.data() + text.size() ||
      percent < 0 || percent > 100) {
    throw Refusal{tr_format("--volume: {} is not a whole number from 0 to 100", shown_value(text))};
  }
  return percent;
}

// --keys: the script given, a link's (the page's ?keys= or #keys=), or with @FILE the
// script file's.
KeyScriptParse key_script(const std::string& value) {
  std::string link_error;
  if (const std::optional<std::string> linked = key_script_of_link(value, link_error)) {
    KeyScriptParse script = parse_key_script(*linked);
    if (!script.ok()) throw Refusal{"--keys: the link's keys: " + script.error};
    return script;
  }
  if (!link_error.empty()) throw Refusal{"--keys: " + link_error};
  if (!value.starts_with('@')) {
    KeyScriptParse script = parse_key_script(value);
    if (!script.ok()) throw Refusal{"--keys: " + script.error};
    return script;
  }
  const std::string path = value.substr(1);
  const InputFileRead read =
      read_input_file(path, {.most_bytes = kMostKeyScriptFileBytes, .pipes_allowed = true});
  if (read.outcome == InputFileRead::Outcome::kMissing) {
    throw Refusal{tr_format("--keys: the script file {} does not exist", shown_value(path))};
  }
  if (read.outcome == InputFileRead::Outcome::kRefused) {
    throw Refusal{tr_format("--keys: {}: {}", shown_text(path), read.reason)};
  }
  KeyScriptParse script = parse_key_script_file(read.text);
  if (!script.ok()) throw Refusal{tr_format("--keys: {}:{}", shown_text(path), script.error)};
  return script;
}

// "X.YY": the major version in one or two digits, the minor in two.
void dos_version(const std::string& text, machine::MachineConfig& machine) {
  const auto point = text.find('.');
  const bool digits = std::all_of(text.begin(), text.end(), [](char c) {
    return c == '.' || std::isdigit(static_cast<unsigned char>(c));
  });
  if (!digits || point == std::string::npos || point < 1 || point > 2 ||
      text.find('.', point + 1) != std::string::npos || text.size() != point + 3) {
    throw Refusal{
        tr_format("--dos-version: {} is not a version X.YY (such as 5.00)", shown_value(text))};
  }
  machine.dos_major = static_cast<std::uint8_t>(std::stoi(text.substr(0, point)));
  machine.dos_minor = static_cast<std::uint8_t>(std::stoi(text.substr(point + 1)));
  if (machine.dos_major * 100 + machine.dos_minor < session::limits::kOldestDosVersion) {
    throw Refusal{
        tr_format("--dos-version: {} is older than any MS-DOS that can tell its version (2.00); "
                  "2.00 to 2.09 show the program's too-old message",
                  shown_value(text))};
  }
}

Screenshot screenshot(const std::string& text) {
  const auto at = text.rfind('@');
  if (at == std::string::npos) {
    throw Refusal{tr_format("--screenshot: {} is not FILE.png@SECONDS", shown_value(text))};
  }
  Screenshot shot{text.substr(0, at),
                  seconds("--screenshot", std::string_view(text).substr(at + 1))};
  check_output("--screenshot", shot.path, ".png");
  return shot;
}

// --record-video: an .mp4 or a .gif, each made in this process.
void video(const std::string& path, const HostSetting& /*host*/, Options& options) {
  const auto format = video_format_of(path);
  if (!format)
    throw Refusal{tr_format("--record-video: {} does not end in .mp4 or .gif", shown_value(path))};
  check_output("--record-video", path, "");
  options.video_paths.push_back(path);
}

// Two outputs given one file (through two names, a link, or the same name twice) would
// keep only one of them.
void check_outputs_differ(const Options& options) {
  std::vector<std::pair<std::string_view, const std::string*>> outputs;
  if (!options.trace_path.empty()) outputs.emplace_back("--trace", &options.trace_path);
  if (!options.audio_path.empty()) outputs.emplace_back("--record-audio", &options.audio_path);
  for (const std::string& path : options.video_paths) outputs.emplace_back("--record-video", &path);
  if (!options.record_keys_path.empty())
    outputs.emplace_back("--record-keys", &options.record_keys_path);
  for (const Screenshot& shot : options.screenshots)
    outputs.emplace_back("--screenshot", &shot.path);
  std::vector<std::string> identities;
  for (const auto& [option, path] : outputs) {
    std::string error;
    const std::optional<OutputTarget> target = resolve_output_path(*path, error);
    identities.push_back(target ? target->identity : *path);
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (identities[i] != identities[j]) continue;
      throw Refusal{tr_format("{}: {} is also the file of {}; each output needs its own",
                              outputs[i].first, shown_value(*outputs[i].second), outputs[j].first)};
    }
  }
}

Options check(const RawOptions& raw, const HostSetting& host) {
  if (host.stdin_is_folder) {
    throw Refusal{tr("standard input is a folder, which gives no keys (redirect a file, or none)")};
  }
  Options options;
  machine::MachineConfig& machine = options.machine;
  options.headless = raw.headless;
  if (!raw.speed.empty()) options.speed = speed(raw.speed);
  if (raw.keys) {
    KeyScriptParse script = key_script(*raw.keys);
    options.keys = std::move(script.keys);
    options.keys_end = script.end;
    options.keys_console = std::move(script.console);
  }
  if (!raw.trace.empty()) check_output("--trace", raw.trace, "");
  options.trace_path = raw.trace;
  for (const std::string& text : raw.screenshots) options.screenshots.push_back(screenshot(text));
  if (!raw.audio.empty()) check_output("--record-audio", raw.audio, ".wav");
  options.audio_path = raw.audio;
  for (const std::string& path : raw.videos) video(path, host, options);
  options.video_quality = choose("--video-quality", raw.video_quality, kVideoQualities);
  if (raw.video_size) options.video_size = choose("--video-size", *raw.video_size, kVideoSizes);
  options.speaker = choose("--speaker", raw.speaker, kSpeakers);
  options.record_audio_exact = raw.record_audio_exact;
  machine.text_lines = choose_number("--text-lines", raw.text_lines, session::limits::kTextLines);
  machine.sixteen_colours = choose_number("--colors", raw.colours, session::limits::kColours) == 16;
  machine.timer_clock =
      choose_number("--timer-clock", raw.timer_clock, session::limits::kTimerClocksHz);
  dos_version(raw.dos_version, machine);
  if (raw.console_encoding) {
    options.console_encoding =
        choose("--console-encoding", *raw.console_encoding, kConsoleEncodings);
  }
  if (!raw.duration.empty()) options.duration = seconds("--duration", raw.duration);
  if (raw.scale) options.window_scale = window_scale(*raw.scale);
  options.fullscreen = raw.fullscreen;
  options.mute = raw.mute;
  options.pause_on_focus_loss = raw.pause_on_focus_loss;
  if (raw.volume) options.volume = volume(*raw.volume);
  if (raw.start_at) options.start_at = seconds("--start-at", *raw.start_at);
  if (raw.record_keys) {
    if (raw.record_keys->empty()) throw Refusal{tr("--record-keys: no file name")};
    check_output("--record-keys", *raw.record_keys, "");
    options.record_keys_path = *raw.record_keys;
  }
  check_outputs_differ(options);
  if (raw.language) options.language = choose("--language", *raw.language, kLanguages);

  machine.environment = host.environment;
  // A script replaces the keyboard, and standard input is then not read at all.
  // A device such as /dev/null (cron, ssh -n) is no redirected input either: no key
  // comes from it, as with --keys ''.
  machine.stdin_is_console =
      options.keys.has_value() || host.stdin_is_terminal || host.stdin_is_device;
  machine.stdout_is_console = host.stdout_is_terminal;
  return options;
}

void describe(CLI::App& app, RawOptions& raw) {
  app.set_version_flag(
      "--version",
      "drops " DROPS_VERSION
      "\nCopyright (c) the drops authors\n"
      "Licensed under the MIT licence (SPDX-License-Identifier: MIT): free to use,\n"
      "copy, change and pass on, with no warranty.",
      tr("Print the version and its licence, and exit"));
  app.add_flag("--headless", raw.headless, tr("No window and no audio device"));
  app.add_option("--speed", raw.speed,
                 tr("Virtual time at F times wall time (0.01 to 1000), or max: unthrottled\n"
                    "but for key waits only a person can answer (default 1 in a window,\n"
                    "max headless)"))
      ->type_name("F|max");
  app.add_option("--keys", raw.keys, tr("The keyboard is this script of KEY@SECONDS items"))
      ->type_name("SCRIPT");
  app.add_option("--trace", raw.trace, tr("Write the event trace (JSON Lines)"))->type_name("FILE");
  app.add_option("--screenshot", raw.screenshots,
                 tr("Save the screen as shown at that virtual time (repeatable)"))
      ->type_name("FILE.png@SECONDS")
      ->allow_extra_args(false);
  app.add_option("--record-audio", raw.audio, tr("Record the beeper"))->type_name("FILE.wav");
  app.add_option("--record-video", raw.videos,
                 tr("Record the screen at every refresh, with the beeper in an .mp4"))
      ->type_name("FILE.mp4|FILE.gif")
      ->allow_extra_args(false);
  app.add_option("--video-quality", raw.video_quality,
                 tr("An MP4's pictures: normal (CRF 18), or lossless (x264's\n"
                    "lossless mode: the frames' colours exactly, for archives)"))
      ->type_name("normal|lossless");
  app.add_option("--video-size", raw.video_size,
                 tr("The recordings' pictures: 640x400, the screen's own pixels, or\n"
                    "1280x800, each pixel a 2 x 2 square (default: 1280x800 for an MP4,\n"
                    "640x400 for a GIF)"))
      ->type_name("640x400|1280x800");
  app.add_option("--speaker", raw.speaker,
                 tr("The beeper as heard: exact (the square wave, the default), or\n"
                    "filtered (a small speaker's response); recordings take what is heard"))
      ->type_name("exact|filtered");
  app.add_flag("--record-audio-exact", raw.record_audio_exact,
               tr("The recordings' sound is the exact square wave, whatever --speaker is"));
  app.add_option("--text-lines", raw.text_lines, tr("Console lines at start-up (default 25)"))
      ->type_name("20|25");
  app.add_option("--colors", raw.colours, tr("Graphics colours (default 16)"))->type_name("8|16");
  app.add_option("--timer-clock", raw.timer_clock,
                 tr("Interval timer clock in Hz (default 2457600)"))
      ->type_name("2457600|1996800");
  app.add_option("--dos-version", raw.dos_version,
                 tr("MS-DOS version reported, 2.00 or later (default 5.00)"))
      ->type_name("X.YY");
  app.add_option("--console-encoding", raw.console_encoding,
#ifdef _WIN32
                 tr("Console text on standard output (default: to a file or a pipe, the\n"
                    "console's code page where it has Japanese (932, 65001), else utf-8)"))
#else
                 tr("Console text on standard output (default utf-8)"))
#endif
      ->type_name("utf-8|shift-jis");
  app.add_option("--duration", raw.duration, tr("End the run at this virtual time"))
      ->type_name("SECONDS");
  app.add_option("--scale", raw.scale,
                 tr("Window size in multiples of 640 x 400 (default: the largest that fits)"))
      ->type_name("N");
  app.add_flag("--fullscreen", raw.fullscreen,
               tr("Start the window fullscreen (Alt+Enter toggles)"));
  app.add_flag("--mute", raw.mute, tr("Start with the sound off (Ctrl+Alt+M toggles)"));
  app.add_flag("--pause-on-focus-loss", raw.pause_on_focus_loss,
               tr("Pause while another window has the focus, and go on when it comes back"));
  app.add_option("--volume", raw.volume, tr("Sound volume in percent (default 100)"))
      ->type_name("0..100");
  app.add_option("--start-at", raw.start_at,
                 tr("Show the run from this virtual time on (the part before is run at\n"
                    "once, unseen)"))
      ->type_name("SECONDS");
  app.add_option("--record-keys", raw.record_keys,
                 tr("Write every key the keyboard got, as a script for --keys @FILE"))
      ->type_name("FILE");
  app.add_flag("--no-config", raw.no_config, tr("Do not read the settings file"));
  app.add_flag("--show-settings", raw.show_settings,
               tr("Print the settings a run would take, each with where it comes from,\n"
                  "and exit"));
  app.add_option("--language", raw.language,
                 tr("The language of drops' own texts (default: the user's, as the\n"
                    "system says)"))
      ->type_name("en|ja");
}

bool display_in(const std::vector<std::string>& environment) {
  if (system::interactive_desktop()) return true;
  return std::ranges::any_of(environment, [](const std::string& entry) {
    return (entry.starts_with("DISPLAY=") && entry.size() > 8) ||
           (entry.starts_with("WAYLAND_DISPLAY=") && entry.size() > 16);
  });
}

// What became of the settings file for this command line, and what it gave.
struct SettingsUse {
  std::string state;                          // for --show-settings
  std::map<std::string, std::string> origin;  // key -> "FILE:LINE" of each setting taken
  bool headless = false;                      // the run is headless: no window, no file
};

// The settings file's text when the run uses the file; nothing when it does not or there
// is none. A file that cannot be used is refused with its name and why.
std::optional<std::string> settings_text(const RawOptions& raw, const HostSetting& host,
                                         const LauncherTexts& texts, SettingsUse& use) {
  use.headless = raw.headless || !display_in(host.environment);
  if (texts.settings_path.empty() && !texts.settings_text) {
    use.state = tr("none (neither XDG_CONFIG_HOME nor HOME is set)");
    return std::nullopt;
  }
  use.state = shown_text(texts.settings_path);
  if (raw.no_config) {
    use.state += tr(" (left out: --no-config)");
    return std::nullopt;
  }
  if (use.headless) {
    use.state += raw.headless ? tr(" (not read: a headless run takes no settings from it)")
                              : tr(" (not read: no display, so the run is headless and takes no "
                                   "settings from it)");
    return std::nullopt;
  }
  if (texts.settings_text) {
    use.state += tr(" (read)");
    return texts.settings_text;
  }
  InputFileRead read = read_input_file(texts.settings_path, {.most_bytes = kMostSettingsFileBytes});
  if (read.outcome == InputFileRead::Outcome::kRefused) {
    throw Refusal{tr_format("{}: {} (--no-config leaves the settings file out)",
                            shown_text(texts.settings_path), read.reason)};
  }
  if (read.outcome == InputFileRead::Outcome::kMissing) {
    use.state += tr(" (there is none)");
    return std::nullopt;
  }
  use.state += tr(" (read)");
  return std::move(read.text);
}

// The settings file's values for the options the command line leaves out. A bad line is
// refused with the file's name and the line's number.
void apply_settings(const CLI::App& app, const std::string& text, const LauncherTexts& texts,
                    RawOptions& raw, SettingsUse& use) {
  const SettingsParse parse = parse_settings(text);
  if (!parse.ok()) throw Refusal{fmt::format("{}:{}", texts.settings_path, parse.error)};
  for (const Setting& setting : parse.settings) {
    const std::string option = "--" + setting.key;
    if (app.count(option) > 0) continue;  // the command line wins
    const std::string where = fmt::format("{}:{}", shown_text(texts.settings_path), setting.line);
    try {
      if (setting.key == "fullscreen" || setting.key == "mute" ||
          setting.key == "pause-on-focus-loss") {
        const std::optional<bool> flag = setting_flag(setting.value);
        if (!flag) {
          throw Refusal{
              tr_format("{} is not one of {}", shown_value(setting.value), setting_flag_words())};
        }
        (setting.key == "mute"         ? raw.mute
         : setting.key == "fullscreen" ? raw.fullscreen
                                       : raw.pause_on_focus_loss) = *flag;
      } else if (setting.key == "scale") {
        window_scale(setting.value);
        raw.scale = setting.value;
      } else if (setting.key == "volume") {
        volume(setting.value);
        raw.volume = setting.value;
      } else if (setting.key == "speed") {
        speed(setting.value);
        raw.speed = setting.value;
      } else if (setting.key == "language") {
        choose(option, setting.value, kLanguages);
        raw.language = setting.value;
      } else if (setting.key == "speaker") {
        choose(option, setting.value, kSpeakers);
        raw.speaker = setting.value;
      } else if (setting.key == "video-quality") {
        choose(option, setting.value, kVideoQualities);
        raw.video_quality = setting.value;
      } else if (setting.key == "video-size") {
        choose(option, setting.value, kVideoSizes);
        raw.video_size = setting.value;
      }
    } catch (const Refusal& refusal) {
      // The option's own message, the option's name as the file writes it.
      std::string message = refusal.message;
      if (message.starts_with(option + ": ")) message.erase(0, option.size() + 2);
      throw Refusal{fmt::format("{}: {}: {}", where, setting.key, message)};
    }
    use.origin[setting.key] = where;
  }
}

constexpr const char* kVideoSizesByDefault = N_("MP4 1280x800, GIF 640x400");

// --show-settings: each setting's value for this run and where it comes from.
std::string shown_settings(const CLI::App& app, const Options& options, const SettingsUse& use,
                           const RememberedWindow& remembered) {
  auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
  auto speed_text = [](double speed) {
    return speed == kUnthrottled ? std::string("max") : fmt::format("{}", speed);
  };
  const std::pair<std::string_view, std::string> values[] = {
      {"scale", options.window_scale == 0 ? tr("the largest that fits")
                                          : std::to_string(options.window_scale)},
      {"fullscreen", flag(options.fullscreen)},
      {"volume", std::to_string(options.volume)},
      {"mute", flag(options.mute)},
      {"speed", options.speed  ? speed_text(*options.speed)
                : use.headless ? "max"
                               : "1"},
      {"language", std::string(system::language_name(system::language()))},
      {"speaker", options.speaker == session::Speaker::kFiltered ? "filtered" : "exact"},
      {"video-quality", options.video_quality == VideoQuality::kLossless ? "lossless" : "normal"},
      {"video-size", !options.video_size                         ? tr(kVideoSizesByDefault)
                     : options.video_size == VideoSize::kDoubled ? "1280x800"
                                                                 : "640x400"},
      {"pause-on-focus-loss", flag(options.pause_on_focus_loss)},
  };
  // A run in a window takes what the window remembers where nothing else says.
  auto remembered_value = [&](std::string_view key) -> std::optional<std::string> {
    if (use.headless) return std::nullopt;
    if (key == "scale" && remembered.scale) return std::to_string(*remembered.scale);
    if (key == "fullscreen" && remembered.fullscreen) return flag(*remembered.fullscreen);
    if (key == "volume" && remembered.volume) return std::to_string(*remembered.volume);
    if (key == "mute" && remembered.mute) return flag(*remembered.mute);
    return std::nullopt;
  };
  struct Row {
    std::string_view key;
    std::string value, from;
  };
  std::vector<Row> rows;
  for (auto [key, value] : values) {
    const std::string option = "--" + std::string(key);
    const auto origin = use.origin.find(std::string(key));
    std::string from = app.count(option) > 0        ? tr("the command line")
                       : origin != use.origin.end() ? origin->second
                       : key == "language"          ? tr("the user's language")
                                                    : tr("default");
    if (app.count(option) == 0 && origin == use.origin.end()) {
      if (const std::optional<std::string> last = remembered_value(key)) {
        value = *last;
        from = tr_format("{} (the window as last left)", remembered.path);
      }
    }
    rows.push_back({key, value, from});
  }
  // The values' column as wide as its widest value (the video size's default at least, so
  // that it does not move with the settings), counted in a terminal's columns.
  std::size_t width = terminal_columns(tr(kVideoSizesByDefault));
  for (const Row& row : rows) width = std::max(width, terminal_columns(row.value));
  std::string text = tr_format("settings file: {}\n", use.state);
  for (const Row& row : rows) {
    text += fmt::format("  {:<19} {}{} {}\n", row.key, row.value,
                        std::string(width - terminal_columns(row.value), ' '), row.from);
  }
  return text;
}

// CLI11's message for a command line it could not read, in the user's language.
std::string parse_error_text(const CLI::ParseError& error) {
  const std::string what = error.what();
  if (system::language() == system::Language::kEnglish) return what;
  std::smatch match;
  static const std::regex kExtra("The following arguments? (?:was|were) not expected: (.*)");
  static const std::regex kMissing("(\\S+): (\\d+) required (\\S+) missing");
  if (std::regex_match(what, match, kExtra))
    return tr_format("not an option of drops: {}", match[1].str());
  static const std::regex kTooMany("(\\S+): At Most (\\d+) required but received (\\d+)");
  if (std::regex_match(what, match, kTooMany)) {
    return tr_format("{}: given {} times, at most {} allowed", match[1].str(), match[3].str(),
                     match[2].str());
  }
  if (std::regex_match(what, match, kMissing))
    return tr_format("{}: the value ({}) is missing", match[1].str(), match[3].str());
  return what;
}

}  // namespace

system::Language chosen_language(const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::optional<system::Language> named;
    if (arguments[i] == "--language" && i + 1 < arguments.size()) {
      named = system::language_named(arguments[i + 1]);
    } else if (arguments[i].starts_with("--language=")) {
      named = system::language_named(std::string_view(arguments[i]).substr(11));
    }
    if (named) return *named;
  }
  return system::user_language(environment);
}

Options without_settings_file(Options options) {
  const Options defaults;
  for (const std::string& key : options.from_settings_file) {
    if (key == "scale") options.window_scale = defaults.window_scale;
    if (key == "fullscreen") options.fullscreen = defaults.fullscreen;
    if (key == "volume") options.volume = defaults.volume;
    if (key == "mute") options.mute = defaults.mute;
    if (key == "speed") options.speed = defaults.speed;
    if (key == "pause-on-focus-loss") options.pause_on_focus_loss = defaults.pause_on_focus_loss;
    if (key == "video-quality") options.video_quality = defaults.video_quality;
    if (key == "video-size") options.video_size = defaults.video_size;
    if (key == "speaker") options.speaker = defaults.speaker;
  }
  options.from_settings_file.clear();
  return options;
}

std::optional<Cycles> parse_virtual_seconds(std::string_view text) {
  std::string error;
  return parse_seconds(text, error);
}

ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments,
                                     const HostSetting& host, const LauncherTexts& texts) {
  ParsedCommandLine result;
  CLI::App app{tr("drops: a drop falls down the screen of an emulated PC-98"), "drops"};
  app.option_defaults()->group(tr("Options"));
  app.set_help_flag("-h,--help", tr("Print this help message and exit"));
  app.get_formatter()->label("Usage", tr("Usage"));
  app.get_formatter()->label("OPTIONS", tr("OPTIONS"));
  RawOptions raw;
  describe(app, raw);
  std::string footer = tr("SCRIPT:\n") + tr(key_script_help());
  if (!texts.hotkeys_help.empty()) {
    footer +=
        tr("\nKEYS IN THE WINDOW:\n") + texts.hotkeys_help +
        tr("  (each by the character the layout puts on the key, or at its US place when no\n"
           "  key carries it; Ctrl+Alt with any other key is the program's GRPH+CTRL and the\n"
           "  key; the program's keys go by position)\n");
  }
  footer += tr("\nSETTINGS:\n");
#ifdef _WIN32
  footer += tr("  %APPDATA%\\drops\\drops.conf, for a run in a\n");
#else
  footer +=
      tr("  $XDG_CONFIG_HOME/drops/drops.conf (or ~/.config/drops/drops.conf), for a run in a\n");
#endif
  footer += tr_format(
      "  window (a headless run reads none of it): lines of key = value for scale,\n"
      "  fullscreen, volume, mute, speed, language, speaker, video-quality and\n"
      "  video-size (the window's recordings), '#' starting a comment; a yes/no\n"
      "  value is {} (in any case); the command line wins,\n"
      "  and --show-settings shows what a run takes\n",
      setting_flag_words());
  footer +=
      tr("  (pause-on-focus-loss = yes: the run pauses while another window has the focus)\n");
  footer +=
      tr("\nTWO RUNS COMPARED:\n"
         "  drops compare A B [--picture PREFIX] [machine options]: where the runs of two key\n"
         "  files (or links, or - for none) first part, or \"identical\" (drops compare --help)\n");
  footer +=
      tr("\nEXIT STATUS:\n"
         "  0    the run ended (Esc, its error report, end of input, --duration, a signal,\n"
         "       the window closed)\n"
         "  1    an output file could not be completed\n"
         "  2    the command line or the settings file was refused; nothing ran\n"
         "  255  the program's own fatal error\n");
  app.footer(footer);
  try {
    // "--keys=" is an empty value, as "--keys ''" is.
    std::vector<std::string> reversed;
    for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument) {
      if (argument->starts_with("--") && argument->ends_with("=")) {
        reversed.emplace_back();
        reversed.push_back(argument->substr(0, argument->size() - 1));
      } else {
        reversed.push_back(*argument);
      }
    }
    app.parse(reversed);
    // "--trace ''" (an unset variable) would otherwise record nothing without a word.
    for (const char* name : kValuesNeverEmpty) {
      for (const std::string& value : app.get_option(name)->results()) {
        if (value.empty()) throw Refusal{tr_format("{}: the value is empty", name)};
      }
    }
    SettingsUse settings;
    if (const std::optional<std::string> text = settings_text(raw, host, texts, settings)) {
      apply_settings(app, *text, texts, raw, settings);
    }
    result.options = check(raw, host);
    // The settings file's language, or the command line's (already in use), from here on.
    if (result.options.language) system::set_language(*result.options.language);
    for (const auto& [key, origin] : settings.origin) {
      result.options.from_settings_file.push_back(key);
    }
    for (const char* key : {"scale", "fullscreen", "mute", "volume"}) {
      if (app.count(std::string("--") + key) > 0 || settings.origin.contains(key)) {
        result.options.given.emplace_back(key);
      }
    }
    if (raw.show_settings) {
      result.out_text = shown_settings(app, result.options, settings, texts.remembered);
    } else {
      result.run = true;
    }
  } catch (const CLI::CallForHelp&) {
    result.out_text = app.help();
  } catch (const CLI::CallForVersion& version) {
    result.out_text = std::string(version.what()) + "\n";
  } catch (const CLI::ParseError& error) {
    result.exit_code = kExitCommandLineRefused;
    std::string said = without_control_characters(parse_error_text(error));
    if (said.size() > 4 * kMostShownBytes) said = said.substr(0, 4 * kMostShownBytes) + "...";
    result.err_text = error_report(said + "\n" + tr("run drops --help for the options"));
  } catch (const Refusal& refusal) {
    result.exit_code = kExitCommandLineRefused;
    result.err_text = error_report(refusal.message);
  }
  return result;
}

}  // namespace drops::host
