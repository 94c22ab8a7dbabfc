// SPDX-License-Identifier: MIT
// Names the program picks itself (the window's screenshots and recordings): taken at once by
// an empty file created only if nothing has the name yet (O_EXCL), so that a file, a link or
// anything else someone put there is never followed or replaced, and then written whole over
// that empty file as any output is.
#pragma once

#include <string>
#include <vector>

namespace drops::host {

struct NewFiles {
  std::vector<std::string> paths;  // one for each extension asked, in the same order
  std::string error;               // when none could be taken: why
};

// `base` + EXT for each extension (".gif", ".wav"), all with one number added ("-2", "-3",
// ...) when any of them is taken, each created empty. None, with `error`, when they cannot
// be made (a folder that is not writable) or too many are taken.
NewFiles take_new_files(const std::string& base, const std::vector<std::string>& extensions);

// Removes a file that take_new_files made, unless something has been written to it since.
void give_back_new_file(const std::string& path);

}  // namespace drops::host
