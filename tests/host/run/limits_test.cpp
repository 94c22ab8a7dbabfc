// SPDX-License-Identifier: MIT
// Runs that meet a limit or a careless caller, through the real binary: memory that runs
// out (ulimit -v in a subshell), a disk that fills up (a small tmpfs), names and values
// that hold terminal controls or invalid UTF-8, and a version of MS-DOS too old.
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/scratch_folder.h"
#include "host/shell_run.h"

namespace drops::host {
namespace {

using testing::contents;
using testing::lines_of;
using testing::run_shell;
using testing::ScratchFolder;
using testing::ShellRun;

// Every line of what the program said starts with "drops: ", and no byte of it but the
// line ends is a control character.
void expect_clean_report(const std::string& said) {
  for (const std::string& line : lines_of(said)) EXPECT_TRUE(line.starts_with("drops: ")) << line;
  for (const char c : said) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20 || c == '\n') << "byte " << int{byte} << " in " << said;
  }
}

TEST(OutOfMemory, AnInternalErrorCommitsNothingMoreAndNeverAborts) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs far more address space than these limits give";
#else
  // From the least memory in which the program starts (below it the loader cannot map
  // the libraries, or a library's own start-up before main() runs out) to enough for the
  // whole run: each run either writes every output or, out of memory, says so and leaves
  // none (not even the screenshot taken before memory ran out) but the ones it had
  // finished before, whole, and says which case it is.
  int least = 6000;
  while (
      least < 40000 &&
      run_shell("(ulimit -v " + std::to_string(least) + "; exec $DROPS --version)").exit_status !=
          0) {
    least += 100;
  }
  const auto outputs_into = [](const std::string& s) {
    return " --headless --speed max --keys '' --duration 5 --trace " + s +
           "/t.jsonl --record-audio " + s + "/a.wav --record-video " + s + "/v.gif --record-keys " +
           s + "/k.keys --screenshot " + s + "/s.png@1";
  };
  ScratchFolder whole;  // the same outputs with memory enough
  ASSERT_EQ(run_shell("$DROPS" + outputs_into(whole.folder().string())).exit_status, 0);
  ScratchFolder scratch;
  int internal_errors = 0, whole_runs = 0;
  for (int kilobytes = least; kilobytes <= least + 16000; kilobytes += 200) {
    const std::string s = scratch.folder().string();
    const ShellRun run = run_shell("(ulimit -v " + std::to_string(kilobytes) + "; exec $DROPS" +
                                   outputs_into(s) + ")");
    const std::string at = "at " + std::to_string(kilobytes) + " kB: " + run.output;
    if (run.exit_status == 127) continue;  // the loader could not map the libraries
    if (run.exit_status == 0) {
      ++whole_runs;
      EXPECT_EQ(scratch.entries(),
                (std::vector<std::string>{"a.wav", "k.keys", "s.png", "t.jsonl", "v.gif"}))
          << at;
      EXPECT_NE(contents(s + "/t.jsonl").find("\"end\""), std::string::npos) << at;
    } else {
      ++internal_errors;
      EXPECT_EQ(run.exit_status, 1) << at;
      EXPECT_NE(run.output.find("drops: internal error: std::bad_alloc\n"), std::string::npos)
          << at;
      // Nothing, or the outputs committed before memory ran out, each whole, and said so.
      if (run.output.find("no output was written") != std::string::npos) {
        EXPECT_TRUE(scratch.entries().empty()) << at;
      } else {
        EXPECT_NE(run.output.find("the outputs finished before it are kept"), std::string::npos)
            << at;
        for (const std::string& name : scratch.entries())
          EXPECT_EQ(contents(scratch.file(name)), contents(whole.file(name))) << name << " " << at;
      }
      expect_clean_report(run.output);
    }
    for (const std::string& name : scratch.entries()) std::filesystem::remove(scratch.file(name));
  }
  EXPECT_GT(internal_errors, 0);
  EXPECT_GT(whole_runs, 0);
#endif
}

TEST(OutOfMemory, TheMp4EncodersRunningOutAreAnInternalErrorToo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs far more address space than these limits give";
#else
  // libx264 and libavcodec need some hundred megabytes of address space; swept across it,
  // a run writes every output, or none with the internal error (or, too little to load the
  // MP4 module at all, with that refusal), and the libraries never speak for themselves.
  ScratchFolder scratch;
  const std::string s = scratch.folder().string();
  const std::string outputs = " --trace " + s + "/t.jsonl --record-audio " + s +
                              "/a.wav --record-video " + s + "/v.mp4 --record-keys " + s +
                              "/k.keys --screenshot " + s + "/s.png@1";
  const std::string run_with =
      "exec $DROPS --headless --speed max --keys '' --duration 2" + outputs + ")";
  if (run_shell("(" + run_with).exit_status != 0) GTEST_SKIP() << "this build writes no MP4";
  for (const std::string& name : scratch.entries()) std::filesystem::remove(scratch.file(name));
  int whole_runs = 0, failed_runs = 0;
  for (int megabytes = 150; megabytes <= 400; megabytes += 10) {
    const ShellRun run =
        run_shell("(ulimit -v " + std::to_string(megabytes * 1024) + "; " + run_with);
    const std::string at = "at " + std::to_string(megabytes) + " MB: " + run.output;
    if (run.exit_status == 127) continue;  // the loader could not map the program's libraries
    if (run.exit_status == 0) {
      ++whole_runs;
      EXPECT_EQ(scratch.entries(),
                (std::vector<std::string>{"a.wav", "k.keys", "s.png", "t.jsonl", "v.mp4"}))
          << at;
    } else {
      ++failed_runs;
      EXPECT_TRUE(run.output.find("drops: internal error: std::bad_alloc\n") != std::string::npos ||
                  (run.exit_status == 2 &&
                   run.output.find("MP4 recording is not available") != std::string::npos))
          << at;
      EXPECT_TRUE(scratch.entries().empty()) << at;
      EXPECT_LE(lines_of(run.output).size(), 2u) << at;
      expect_clean_report(run.output);
    }
    for (const std::string& name : scratch.entries()) std::filesystem::remove(scratch.file(name));
  }
  EXPECT_GT(whole_runs, 0);
  EXPECT_GT(failed_runs, 0);
#endif
}

// A tmpfs of 256 KB, filled by the run's outputs; unmounted at the end.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::mount("tmpfs", scratch.folder().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") !=
        0) {
      GTEST_SKIP() << "cannot mount a tmpfs here (needs root outside a locked container)";
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(scratch.folder().c_str(), MNT_DETACH);
  }
  ScratchFolder scratch;
  bool mounted_ = false;
};

// The outputs of a 5 s run into `folder`: a trace, the sound (480 KB, more than the disk),
// a GIF and a screenshot.
ShellRun run_outputs_into(const std::string& folder) {
  return run_shell("$DROPS --headless --speed max --keys '' --duration 5 --trace " + folder +
                   "/t.jsonl --record-audio " + folder + "/a.wav --record-video " + folder +
                   "/v.gif --screenshot " + folder + "/s.png@4");
}

bool says_disk_full(const ShellRun& run, const std::string& path) {
  return run.output.find("drops: " + path + ": No space left on device\n") != std::string::npos;
}

TEST_F(FullDisk, EachOutputSaysItsOwnErrorOnItsOwnLine) {
  // The sound fills the disk during the run and fails; every other output either says so
  // on a line of its own or, when it found room once the others had given up, is whole:
  // the same bytes as the same run's on a disk with room.
  const std::string s = scratch.folder().string();
  const ShellRun run = run_outputs_into(s);
  EXPECT_EQ(run.exit_status, 1) << run.output;
  EXPECT_TRUE(says_disk_full(run, s + "/a.wav")) << run.output;
  EXPECT_FALSE(std::filesystem::exists(scratch.file("a.wav")));
  ScratchFolder roomy;
  ASSERT_EQ(run_outputs_into(roomy.folder().string()).exit_status, 0);
  for (const char* name : {"t.jsonl", "v.gif", "s.png"}) {
    const bool kept = std::filesystem::exists(scratch.file(name));
    EXPECT_NE(says_disk_full(run, s + "/" + name), kept) << name << "\n" << run.output;
    if (kept) {
      EXPECT_EQ(contents(scratch.file(name)), contents(roomy.file(name))) << name;
    }
  }
  expect_clean_report(run.output);
  for (const std::string& name : scratch.entries())
    EXPECT_TRUE(name == "t.jsonl" || name == "v.gif" || name == "s.png") << name;
}

TEST_F(FullDisk, OnADiskFullFromTheStartEveryOutputSaysItsOwnError) {
  const std::string s = scratch.folder().string();
  {
    // Every page of the disk taken before the run.
    std::FILE* filler = std::fopen(scratch.file("filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::string page(4096, 'x');
    while (std::fwrite(page.data(), 1, page.size(), filler) == page.size() &&
           std::fflush(filler) == 0) {
    }
    std::fclose(filler);
  }
  const ShellRun run = run_outputs_into(s);
  EXPECT_EQ(run.exit_status, 1) << run.output;
  for (const char* name : {"t.jsonl", "a.wav", "v.gif", "s.png"})
    EXPECT_TRUE(says_disk_full(run, s + "/" + name)) << name << "\n" << run.output;
  expect_clean_report(run.output);
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{"filler"});
}

TEST(UntrustedText, NamesAndValuesReachTheTerminalWithTheirControlsEscaped) {
  ScratchFolder scratch;
  const std::string s = scratch.folder().string();
  struct Case {
    std::string arguments;  // for the shell, after $DROPS --headless --keys esc@0.1
    int exit_status;
    std::string says;
  };
  const Case cases[] = {
      // A screenshot never taken and a trace into a folder that is gone by the end: two
      // end-of-run errors, the name's ESC and BEL shown.
      {"--screenshot '" + s + "/x'\"$(printf '\\033]0;T\\007')\"'.png@100'", 1,
       "drops: " + s + "/x\\x1B]0;T\\x07.png: not written"},
      {"--speed \"$(printf '\\302\\233')\"", 2, "\"\\xC2\\x9B\""},
      {"--speed \"$(printf 'a\\377b')\"", 2, "\"a\\xFFb\""},
      {"--duration \"$(printf '1\\342\\200\\256')\"", 2, "\"1\\xE2\\x80\\xAE\""},
      {"--trace '" + s + "/line'\"$(printf '\\nbreak')\"'/t.jsonl'", 2,
       "\"" + s + "/line\\x0Abreak/t.jsonl\""},
      {"--bogus-\"$(printf '\\033c')\"", 2, "--bogus-\\x1Bc"},
  };
  for (const Case& c : cases) {
    const ShellRun run = run_shell("$DROPS --headless --keys esc@0.1 " + c.arguments);
    EXPECT_EQ(run.exit_status, c.exit_status) << c.arguments << ": " << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << ": " << run.output;
    expect_clean_report(run.output);
  }
  EXPECT_TRUE(scratch.entries().empty());
}

TEST(OldDos, BelowTwoIsRefusedTwoToTwoNineEndsWithTheMessageAndTheEndEvent) {
  ScratchFolder scratch;
  const std::string trace = scratch.file("t.jsonl");
  const ShellRun refused =
      run_shell("$DROPS --headless --keys '' --dos-version 1.99 --trace " + trace);
  EXPECT_EQ(refused.exit_status, 2) << refused.output;
  EXPECT_NE(refused.output.find("drops: --dos-version: \"1.99\" is older than"), std::string::npos)
      << refused.output;
  EXPECT_TRUE(scratch.entries().empty());
  for (const char* version : {"2.00", "2.09"}) {
    const ShellRun run = run_shell(std::string("$DROPS --headless --keys '' --dos-version ") +
                                   version + " --trace " + trace);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.output, "\r\nMS-DOS 2.10 以降が必要です\r\n");
    const std::vector<std::string> lines = lines_of(contents(trace));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("\"ev\":\"end\""), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find("\"reason\":\"version\""), std::string::npos) << lines.back();
  }
}

}  // namespace
}  // namespace drops::host
