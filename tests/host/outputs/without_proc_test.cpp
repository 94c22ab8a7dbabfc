// SPDX-License-Identifier: MIT
// Outputs where /proc is hidden (a mount namespace with an empty folder over it): the
// temporaries then need names, which are removed however the process ends but SIGKILL.
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "host/scratch_folder.h"
#include "host/shell_run.h"

namespace drops::host {
namespace {

using testing::run_shell;
using testing::ScratchFolder;
using testing::ShellRun;

TEST(WithoutProc, NamedTemporariesGoOnEveryEndButSigkill) {
  if (::geteuid() != 0 ||
      run_shell("unshare --mount sh -c 'mount -t tmpfs none /proc'").exit_status != 0) {
    GTEST_SKIP() << "cannot hide /proc here (needs root and mount namespaces)";
  }
  ScratchFolder scratch;
  const std::string s = scratch.folder().string();
  // Signals whose default ends the process, a fault among them, and the end asked for.
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer handles SIGSEGV itself, and its report ends the process.
  const char* const signal_names[] = {"USR1", "ALRM", "ABRT", "TERM"};
#else
  const char* const signal_names[] = {"USR1", "ALRM", "ABRT", "SEGV", "TERM"};
#endif
  for (const char* signal_name : signal_names) {
    SCOPED_TRACE(signal_name);
    const ShellRun run = run_shell(
        "unshare --mount sh -c 'mount -t tmpfs none /proc && { $DROPS --headless --speed 1 "
        "--keys \"\" --trace " +
        s + "/t.jsonl --record-video " + s +
        "/v.gif & p=$!; }; "
        "for i in $(seq 400); do [ $(ls -A " +
        s +
        " | grep -c \"^.drops-\") = 2 ] && break; "
        "sleep 0.01; done; ls -A " +
        s + "; kill -" + signal_name +
        " $p; wait $p; "
        "echo exit=$?'");
    EXPECT_NE(run.output.find(".drops-"), std::string::npos) << run.output;  // named ones
    for (const std::string& name : scratch.entries()) {
      EXPECT_FALSE(name.starts_with(".drops-")) << name << "\n" << run.output;
      std::filesystem::remove(scratch.file(name));
    }
  }
}

}  // namespace
}  // namespace drops::host
