// SPDX-License-Identifier: MIT
// The launcher: the command line into a machine and a front end, the program run on them,
// and the program's exit code.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/cli/options.h"
#include "host/cli/settings_file.h"
#include "host/launch/front_end.h"
#include "host/outputs/atomic_file.h"
#include "host/run/compare.h"
#include "host/run/standard_descriptors.h"
#include "host/system/end_requests.h"
#include "host/system/language.h"
#include "host/system/streams.h"
#include "host/terminal/shown_text.h"
#include "host/window/hotkeys.h"
#include "host/window/window_state.h"
#include "session/hotkeys.h"
#include "session/session.h"

extern char** environ;

namespace {

using namespace drops;

// An output that could not be written, or a fault of the host itself.
constexpr int kExitHostFailure = 1;

host::HostSetting host_setting() {
  host::HostSetting setting;
  for (char** entry = environ; entry && *entry; ++entry) setting.environment.emplace_back(*entry);
  const host::system::StreamKind input = host::system::stream_kind(0);
  setting.stdin_is_terminal = input == host::system::StreamKind::kTerminal;
  setting.stdout_is_terminal = host::system::is_terminal(1);
  setting.stdin_is_device = input == host::system::StreamKind::kDevice;
  setting.stdin_is_folder = input == host::system::StreamKind::kFolder;
  return setting;
}

// Where the settings file is, and the hotkeys' help, for the parser.
host::LauncherTexts launcher_texts() {
  host::LauncherTexts texts;
  texts.hotkeys_help = host::translated_hotkey_help();
  texts.settings_path = host::user_settings_path();
  // What the window remembers, for --show-settings (a run in a window reads it itself).
  texts.remembered.path = host::user_window_state_path();
  if (!texts.remembered.path.empty()) {
    const host::WindowState state = host::load_window_state(texts.remembered.path);
    texts.remembered.scale = state.scale;
    texts.remembered.fullscreen = state.fullscreen;
    texts.remembered.volume = state.volume;
    texts.remembered.mute = state.mute;
  }
  return texts;  // the parser reads the file only when the run uses it
}

// False when the text could not be written (a full disk or device). The text is for a
// person: on Windows a console takes it in UTF-16 and a redirection in the console's code
// page (a Japanese help or message shows there as it does on a terminal).
bool say(std::FILE* stream, const std::string& text) {
  if (std::fflush(stream) != 0) return false;
  if (text.empty()) return true;
  const int failure = host::system::write_text(stream == stdout ? 1 : 2, text);
  if (failure != 0) errno = failure;
  return failure == 0;
}

// A fault of the program itself (memory run out, a bug): no output is committed, as after a
// second signal, and the run ends with kExitHostFailure. The message needs no memory
// beyond what it has, as the fault may be that there is none.
int internal_error(const char* what) noexcept {
  host::AtomicFile::abandon_all();
  // Outputs finished before the fault (committed one by one at the end) are whole and stay.
  const bool some_kept = host::AtomicFile::committed() > 0;
  try {
    say(stderr,
        host::error_report(
            some_kept ? host::tr_format("internal error: {}\nthe outputs finished before "
                                        "it are kept; no other output was written",
                                        what)
                      : host::tr_format("internal error: {}\nno output was written", what)));
  } catch (...) {
    std::fputs("drops: internal error: ", stderr);
    std::fputs(what, stderr);
    std::fputs(some_kept ? "\ndrops: the outputs finished before it are kept; no other output was "
                           "written\n"
                         : "\ndrops: no output was written\n",
               stderr);
  }
  return kExitHostFailure;
}

int launch(int argc, char** argv);

}  // namespace

// A fault anywhere reaches here, the front end and the session gone (the terminal as it
// was), and gives up every output.
int main(int argc, char** argv) {
  try {
    return launch(argc, argv);
  } catch (const std::exception& fault) {
    return internal_error(fault.what());
  } catch (...) {
    return internal_error("an unknown exception");
  }
}

namespace {

int launch(int argc, char** argv) {
  // Before any file is opened: a closed standard output must not become the trace file.
  host::open_closed_standard_descriptors();
  host::system::ignore_file_size_limit_signal();
  const std::vector<std::string> arguments = host::system::command_line_arguments(argc, argv);
  if (!arguments.empty() && arguments[0] == "compare") {
    const host::CompareResult compared =
        host::compare_runs({arguments.begin() + 1, arguments.end()});
    say(stderr, compared.err);
    if (!say(stdout, compared.out)) return kExitHostFailure;
    return compared.exit_code;
  }
  const host::HostSetting setting = host_setting();
  host::system::set_language(host::chosen_language(arguments, setting.environment));
  host::ParsedCommandLine command = host::parse_command_line(arguments, setting, launcher_texts());
  if (!say(stdout, command.out_text)) {
    say(stderr,
        host::error_report(host::tr_format("standard output: {}", host::error_text(errno))));
    return kExitHostFailure;
  }
  say(stderr, command.err_text);
  if (command.exit_code == host::kExitCommandLineRefused) {
    // Started from the desktop, the message is also shown where the person can see it.
    const bool headless = std::ranges::find(arguments, "--headless") != arguments.end();
    host::show_refusal_on_desktop(command.err_text, headless);
  }
  if (!command.run) return command.exit_code;

  const std::unique_ptr<host::RunHost> front_end = host::make_front_end(command.options);
  std::string error;
  if (!front_end->open_outputs(error)) {
    say(stderr, host::error_report(error));
    return host::kExitCommandLineRefused;
  }
  // A fault in the run (on the program's stack, kept by the session) or in its finish goes
  // to main(), which gives up every output.
  session::Session session(front_end->session_config());
  front_end->run(session);
  if (session.fault()) throw std::runtime_error(*session.fault());
  int exit_code = session.exit_code();
  if (!front_end->finish(session, error)) {
    say(stderr, host::error_report(error));
    exit_code = kExitHostFailure;
  }
  return exit_code;
}

}  // namespace
