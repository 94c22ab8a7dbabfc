// SPDX-License-Identifier: MIT
// A small text file a person names or keeps (the settings file, a --keys script), read only
// when it is something a text can come from: a regular file (or, where asked, a pipe) no
// larger than a limit, never a folder, a device, a socket or a link that leads nowhere.
#pragma once

#include <cstddef>
#include <string>

namespace drops::host {

struct InputFileRead {
  enum class Outcome { kRead, kMissing, kRefused };
  Outcome outcome = Outcome::kMissing;
  std::string text;    // kRead: the whole file
  std::string reason;  // kRefused: why, as "is a folder" or "cannot be read: Permission denied"
};

struct InputFileRules {
  std::size_t most_bytes = 0;
  bool pipes_allowed = false;  // a FIFO or a pipe (--keys @<(...)), read up to most_bytes
};

// Never blocks on a FIFO that is not allowed, never opens a device.
InputFileRead read_input_file(const std::string& path, const InputFileRules& rules);

}  // namespace drops::host
