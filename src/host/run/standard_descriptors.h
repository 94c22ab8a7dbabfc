// SPDX-License-Identifier: MIT
// The process's standard input, output and error as descriptors 0, 1 and 2, whatever the
// caller left open: a run started with one of them closed would otherwise get it back as
// the first file it opens (the trace, a temporary, a pipe), and the console's text would
// land in that file.
#pragma once

namespace drops::host {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Call it first, before
// anything opens a file.
void open_closed_standard_descriptors();

}  // namespace drops::host
