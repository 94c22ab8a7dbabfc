// SPDX-License-Identifier: MIT
// Runs a shell script for a test, with $DROPS naming the built binary: for what only a
// shell says simply (another user by setpriv, limits by ulimit, runs in the background).
// Its standard error goes with its standard output, and its input is empty.
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <string>

namespace drops::host::testing {

struct ShellRun {
  int exit_status = -1;  // of the script's last command; 128 + N when a signal N ended it
  std::string output;
};

inline ShellRun run_shell(const std::string& script) {
  const std::string command = "DROPS='" DROPS_BINARY
                              "' XDG_CONFIG_HOME=/nonexistent-drops-settings "
                              "/bin/sh -c '" +
                              [&] {
                                std::string quoted;
                                for (const char c : script)
                                  quoted += c == '\'' ? "'\\''" : std::string(1, c);
                                return quoted;
                              }() +
                              "' </dev/null 2>&1";
  ShellRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace drops::host::testing
