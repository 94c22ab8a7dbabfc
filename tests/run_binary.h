// SPDX-License-Identifier: MIT
// Runs the built drops binary with arguments and optional standard input, capturing its
// standard output, standard error and exit status.
#pragma once

#include <string>
#include <vector>

namespace drops::testing {

struct RunResult {
  int exit_status = -1;
  std::string out;
  std::string err;
};

RunResult run_drops(const std::vector<std::string>& arguments, const std::string* input = nullptr,
                    const std::vector<std::string>& extra_environment = {});

std::string read_file(const std::string& path);
// A fresh empty folder for a test's output files.
std::string temporary_folder();
bool update_expected();  // DROPS_UPDATE_EXPECTED=1 rewrites expected files instead

}  // namespace drops::testing
