// SPDX-License-Identifier: MIT
// drops compare A B: two runs, each of a key file, a page's link or "-" (no key), on the
// same machine, run headless side by side a display refresh at a time, and where they
// first part: the trace line, the frame (with the rectangle that differs) or the sound's
// sample, at its virtual time; or "identical". --picture PREFIX writes the two frames
// where they part and their difference as PNGs.
#pragma once

#include <string>
#include <vector>

namespace drops::host {

struct CompareResult {
  int exit_code = 0;  // 0 identical, 1 different, 2 a bad command line
  std::string out;    // for standard output
  std::string err;    // for standard error
};

// `arguments` are those after "compare".
CompareResult compare_runs(const std::vector<std::string>& arguments);

}  // namespace drops::host
