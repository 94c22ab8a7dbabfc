// SPDX-License-Identifier: MIT
// Every test program, and every program it starts, keeps what a window remembers between
// runs in a folder of this process's own, removed at its exit: never in the state of whoever
// runs the tests, and never what another test left (a test of that state gives its own).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const std::string& state_home() {
  static const std::string folder =
      std::string(DROPS_TEST_STATE_HOME) + "/" + std::to_string(::getpid());
  return folder;
}

const bool kStateHomeSet = [] {
  ::setenv("XDG_STATE_HOME", state_home().c_str(), /*overwrite=*/1);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(state_home(), ignored);
  });
  return true;
}();

}  // namespace
