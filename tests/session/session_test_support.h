// SPDX-License-Identifier: MIT
// What the session's tests share: the whole run's golden trace and the configuration that
// gives it.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "machine/clock.h"
#include "session/session.h"

namespace drops::session::testing {

// The golden trace's lines, read once.
inline const std::vector<std::string>& whole_run() {
  static const std::vector<std::string> lines = [] {
    std::ifstream file(std::string(DROPS_EXPECTED_DIR) + "/full_run.trace.jsonl", std::ios::binary);
    std::vector<std::string> read;
    for (std::string line; std::getline(file, line);) read.push_back(line);
    return read;
  }();
  return lines;
}

// The virtual time of a trace line, in microseconds.
inline std::uint64_t time_of(const std::string& line) {
  return std::stoull(line.substr(5));  // {"t":N,...
}

// The whole run's lines from virtual time `from` on.
inline std::vector<std::string> whole_run_from(machine::Cycles from) {
  std::vector<std::string> lines;
  for (const std::string& line : whole_run()) {
    if (time_of(line) * machine::kCyclesPerMicrosecond >= from) lines.push_back(line);
  }
  return lines;
}

// The run of `drops --headless --keys ''` with standard output redirected, as the golden.
inline SessionConfig scripted() {
  SessionConfig config;
  config.machine.stdout_is_console = false;
  config.keys_closed = true;
  config.speed = kUnthrottled;
  return config;
}

}  // namespace drops::session::testing
