// SPDX-License-Identifier: MIT
// The launcher's command line: what the emulated machine is, which front end runs it, and
// what the run writes. Parsing is pure: the caller prints the texts and exits.
#pragma once

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/key_script.h"
#include "host/outputs/screenshots.h"
#include "host/outputs/video_recording.h"
#include "host/system/language.h"
#include "host/terminal/console_encoding.h"
#include "machine/clock.h"
#include "machine/machine_config.h"
#include "session/limits.h"
#include "session/speaker_filter.h"

namespace drops::host {

// --speed max: virtual time runs as fast as the host can.
inline constexpr double kUnthrottled = std::numeric_limits<double>::infinity();
// The range of --speed F.
inline constexpr double kSlowestSpeed = session::limits::kSlowestSpeed;
inline constexpr double kFastestSpeed = session::limits::kFastestSpeed;

struct Options {
  machine::MachineConfig machine;
  bool headless = false;
  std::optional<double> speed;                   // times wall time; unset: the front end's own
  std::optional<std::vector<ScriptedKey>> keys;  // --keys: the keyboard is this script
  std::optional<machine::Cycles> keys_end;       // the script's end@: the host ended it then
  std::string keys_console;              // the console the script was recorded with, when it says
  std::string trace_path;                // empty: no trace
  std::vector<Screenshot> screenshots;   // in the order given
  std::string audio_path;                // empty: no recording
  std::vector<std::string> video_paths;  // each .mp4 or .gif, all of one run
  VideoQuality video_quality = VideoQuality::kNormal;   // --video-quality, the window's too
  std::optional<VideoSize> video_size;                  // --video-size: none, the format's own
  session::Speaker speaker = session::Speaker::kExact;  // --speaker: what is heard
  bool record_audio_exact = false;  // --record-audio-exact: recordings take the exact wave
  ConsoleEncoding console_encoding = ConsoleEncoding::kDefault;
  std::optional<machine::Cycles> duration;  // virtual time at which the run is ended
  int window_scale = 0;                     // --scale: 0 for the largest that fits
  bool fullscreen = false;
  bool mute = false;
  bool pause_on_focus_loss = false;  // the window pauses while another has the focus
  int volume = 100;                  // --volume: percent
  machine::Cycles start_at = 0;      // --start-at: the run is shown from this virtual time
  std::string record_keys_path;      // --record-keys: empty for none
  // The settings the settings file gave (its keys: "speed", "mute", ...), which only a
  // window takes.
  std::vector<std::string> from_settings_file;
  // The window's settings that the command line or the settings file gives ("scale",
  // "fullscreen", "mute", "volume"): what the window remembers from its last run gives way.
  std::vector<std::string> given;
  // --language or the settings file's language; none: the user's.
  std::optional<system::Language> language;
};

// `options` without what the settings file gave, for a run that wanted a window and runs
// headless: a headless run takes nothing from the file.
Options without_settings_file(Options options);

// What the host tells the parser about the process it runs in.
struct HostSetting {
  std::vector<std::string> environment;  // "NAME=value", in order
  bool stdin_is_terminal = false;
  bool stdout_is_terminal = false;
  bool stdin_is_device = false;  // a character device that is not a terminal (/dev/null)
  bool stdin_is_folder = false;
};

// What the launcher reads for the parser, so that parsing stays pure.
// What the window remembers from its last run (its state file), which a run in a window
// takes where the command line and the settings file say nothing: for --show-settings.
struct RememberedWindow {
  std::string path;
  std::optional<int> scale;
  std::optional<bool> fullscreen;
  std::optional<int> volume;
  std::optional<bool> mute;
};

struct LauncherTexts {
  // The settings file's path, read only when the run uses the file (a run in a window
  // without --no-config); empty when there is none. When settings_text is given, it is the
  // file's text in place of reading the file.
  std::string settings_path;
  std::optional<std::string> settings_text;
  std::string hotkeys_help;  // the window's hotkeys, for --help
  RememberedWindow remembered;
};

struct ParsedCommandLine {
  bool run = false;   // false: print the texts and exit with exit_code
  int exit_code = 0;  // 0 after --help, --version and --show-settings, 2 when refused
  Options options;
  std::string out_text;  // for standard output (help, version, settings)
  std::string err_text;  // for standard error (why the command line was refused)
};

inline constexpr int kExitCommandLineRefused = 2;

// The language of the run's texts: --language's, else the user's (system::user_language).
// `arguments` excludes the program name.
system::Language chosen_language(const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment);

// `arguments` excludes the program name.
ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments,
                                     const HostSetting& host, const LauncherTexts& texts = {});

// A decimal number of seconds ("12", "0.25", ".5", "1.") as cycles, rounded to the nearest cycle;
// nothing when it is no such number or too large for the clock.
std::optional<machine::Cycles> parse_virtual_seconds(std::string_view text);

}  // namespace drops::host
