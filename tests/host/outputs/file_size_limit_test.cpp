// SPDX-License-Identifier: MIT
// Outputs under a file-size limit (ulimit -f), swept from one that stops every file to one
// that stops none: a file that outgrows it fails as on a full disk, with its own message,
// and every other one is whole.
#include <filesystem>

#include <gtest/gtest.h>

#include "host/scratch_folder.h"
#include "host/shell_run.h"

namespace drops::host {
namespace {

using testing::contents;
using testing::run_shell;
using testing::ScratchFolder;
using testing::ShellRun;

TEST(FileSizeLimit, AFileThatOutgrowsTheLimitFailsAloneAndTheOthersAreWhole) {
  ScratchFolder scratch;
  const std::string s = scratch.folder().string();
  // In 1024-byte blocks (bash's and dash's unit): the trace is about 28 KB, the GIF 58 KB,
  // the WAV 1.9 MB.
  for (const int blocks : {1, 20, 40, 100, 3000}) {
    SCOPED_TRACE("ulimit -f " + std::to_string(blocks));
    for (const std::string& name : scratch.entries()) std::filesystem::remove(scratch.file(name));
    const ShellRun run = run_shell("cd " + s + " && ulimit -f " + std::to_string(blocks) +
                                   " && $DROPS --headless --speed max --keys '' --duration 20 "
                                   "--trace t.jsonl --record-audio a.wav --record-video v.gif "
                                   "--record-keys k.keys; echo exit=$?");
    int missing = 0;
    for (const char* name : {"t.jsonl", "a.wav", "v.gif", "k.keys"}) {
      const std::string path = scratch.file(name);
      const bool said =
          run.output.find(std::string("drops: ") + name + ": File too large") != std::string::npos;
      EXPECT_NE(std::filesystem::exists(path), said) << name << "\n" << run.output;
      if (!std::filesystem::exists(path)) {
        ++missing;
        continue;
      }
      // What is there is whole.
      const std::string bytes = contents(path);
      const std::string kind(name);
      if (kind == "t.jsonl") {
        EXPECT_NE(bytes.find("\"ev\":\"end\""), std::string::npos);
      } else if (kind == "v.gif") {
        EXPECT_EQ(bytes.back(), ';');
      } else if (kind == "a.wav") {
        EXPECT_EQ(bytes.size(), 44u + 20u * 48000u * 2u);
      }
    }
    EXPECT_NE(run.output.find(missing ? "exit=1" : "exit=0"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("internal error"), std::string::npos) << run.output;
    // No temporary is left beside them.
    for (const std::string& name : scratch.entries()) EXPECT_FALSE(name.starts_with(".")) << name;
  }
}

}  // namespace
}  // namespace drops::host
