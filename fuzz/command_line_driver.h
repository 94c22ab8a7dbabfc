// SPDX-License-Identifier: MIT
// The launcher's command line parsed from arbitrary bytes: NUL-separated arguments after a
// first byte that says whether standard input and output are terminals. The parse must
// end in one of its three ways (run, print and exit 0, refuse with exit 2) with texts and
// options that agree with it; anything else aborts, for the fuzzer to report. Shared by
// the fuzz target and the regression tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "host/cli/options.h"

namespace drops::fuzz {

[[noreturn]] inline void command_line_fault(const char* what) {
  std::fprintf(stderr, "fuzz fault: %s\n", what);
  std::abort();
}

// The arguments of the bytes after the first, split at NUL.
inline std::vector<std::string> command_line_arguments(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> arguments;
  if (bytes.size() <= 1) return arguments;
  std::string current;
  for (const std::uint8_t byte : bytes.subspan(1)) {
    if (byte == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(byte));
    }
  }
  arguments.push_back(current);
  return arguments;
}

inline void check_parsed_options(const host::Options& options) {
  const machine::MachineConfig& machine = options.machine;
  if (machine.text_lines != 20 && machine.text_lines != 25) command_line_fault("text lines");
  if (machine.timer_clock != 2'457'600 && machine.timer_clock != 1'996'800) {
    command_line_fault("timer clock");
  }
  if (options.speed && !(*options.speed > 0)) command_line_fault("a speed not above 0");
  if (options.duration && *options.duration >= machine::kNever) command_line_fault("duration");
  for (const host::Screenshot& shot : options.screenshots) {
    if (shot.path.empty() || shot.at >= machine::kNever) command_line_fault("screenshot");
  }
  if (options.keys) {
    const auto& keys = *options.keys;
    if (!std::is_sorted(keys.begin(), keys.end(),
                        [](const auto& a, const auto& b) { return a.at < b.at; })) {
      command_line_fault("script keys out of time order");
    }
    if (!machine.stdin_is_console) command_line_fault("a script with standard input read");
  }
}

inline void run_command_line(std::span<const std::uint8_t> bytes) {
  host::HostSetting setting;
  const std::uint8_t terminals = bytes.empty() ? 0 : bytes[0];
  setting.stdin_is_terminal = (terminals & 1) != 0;
  setting.stdout_is_terminal = (terminals & 2) != 0;
  setting.environment = {"PATH=/usr/bin", "WZGRPNEC="};
  const host::ParsedCommandLine parsed =
      host::parse_command_line(command_line_arguments(bytes), setting);
  if (parsed.run) {
    if (parsed.exit_code != 0 || !parsed.out_text.empty() || !parsed.err_text.empty()) {
      command_line_fault("a run with texts or an exit code");
    }
    check_parsed_options(parsed.options);
  } else if (parsed.exit_code == 0) {
    if (parsed.out_text.empty() || !parsed.err_text.empty()) command_line_fault("help or version");
  } else if (parsed.exit_code == host::kExitCommandLineRefused) {
    if (!parsed.out_text.empty() || !parsed.err_text.starts_with("drops: ") ||
        !parsed.err_text.ends_with("\n")) {
      command_line_fault("a refusal without its message");
    }
  } else {
    command_line_fault("an exit code other than 0 and 2");
  }
}

}  // namespace drops::fuzz
