// SPDX-License-Identifier: MIT
#include "host/outputs/atomic_file.h"

#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "host/scratch_folder.h"
#include "host/shell_run.h"

namespace drops::host {
namespace {

using testing::ScratchFolder;

using testing::contents;
using testing::lines_of;
using testing::run_shell;

void put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(AtomicFile, TargetChangesOnlyAtCommit) {
  ScratchFolder scratch;
  const std::string path = scratch.file("out.txt");
  put(path, "old");
  AtomicFile file;
  std::string error;
  ASSERT_TRUE(file.open(path, error)) << error;
  file.write(std::string_view("new "));
  file.write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("text"), 4));
  EXPECT_EQ(contents(path), "old");
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{"out.txt"});  // the temporary is unnamed
  ASSERT_TRUE(file.commit(error)) << error;
  EXPECT_EQ(contents(path), "new text");
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{"out.txt"});
}

TEST(AtomicFile, AbandonedOrDestroyedLeavesNothing) {
  ScratchFolder scratch;
  const std::string kept = scratch.file("kept.txt");
  put(kept, "old");
  std::string error;
  {
    AtomicFile file;
    ASSERT_TRUE(file.open(kept, error)) << error;
    file.write(std::string_view("half"));
    file.abandon();
    EXPECT_FALSE(file.is_open());
  }
  {
    AtomicFile file;
    ASSERT_TRUE(file.open(scratch.file("never.txt"), error)) << error;
    file.write(std::string_view("half"));
  }
  EXPECT_EQ(contents(kept), "old");
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{"kept.txt"});
}

TEST(AtomicFile, FailedCommitLeavesNothing) {
  ScratchFolder scratch;
  std::filesystem::create_directories(scratch.folder() / "busy" / "inside");
  AtomicFile file;
  std::string error;
  ASSERT_TRUE(file.open(scratch.file("busy"), error)) << error;  // a folder is in the way
  file.write(std::string_view("x"));
  EXPECT_FALSE(file.commit(error));
  EXPECT_NE(error.find("busy"), std::string::npos) << error;
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{"busy"});
}

TEST(AtomicFile, SignalPathRemovesOpenTemporaries) {
  ScratchFolder scratch;
  AtomicFile first, second, done;
  std::string error;
  ASSERT_TRUE(first.open(scratch.file("a"), error));
  ASSERT_TRUE(second.open(scratch.file("b"), error));
  ASSERT_TRUE(done.open(scratch.file("c"), error));
  ASSERT_TRUE(done.commit(error));
  AtomicFile::abandon_all_from_signal();
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{"c"});
}

TEST(AtomicFile, OpenFailsInAMissingFolder) {
  ScratchFolder scratch;
  AtomicFile file;
  std::string error;
  EXPECT_FALSE(file.open(scratch.file("no/such/file"), error));
  EXPECT_FALSE(error.empty());
}

TEST(CheckOutputPath, RefusesWhatCannotBeWritten) {
  ScratchFolder scratch;
  put(scratch.file("plain"), "");
  struct Case {
    std::string path;
    bool good;
    std::string said;
  };
  const Case cases[] = {
      {scratch.file("new.png"), true, ""},
      {scratch.file("plain"), true, ""},  // an existing file is replaced
      {scratch.folder().string(), false, "is a folder"},
      {scratch.file("missing/new.png"), false, "No such file"},
      {scratch.file("plain/new.png"), false, "not a folder"},
      {"", false, "empty"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(check_output_path(c.path, error), c.good) << c.path;
    EXPECT_NE(error.find(c.said), std::string::npos) << c.path << ": " << error;
  }
}

// A commit's system calls, as a run of the program makes them: every byte written, then the
// file synced, then given its name, then the folder synced, so that a power cut leaves the
// old file or the whole new one. Watched by strace, where this system lets a process trace.
TEST(AtomicFile, ACommitWritesSyncsRenamesAndSyncsTheFolderInThatOrder) {
  ScratchFolder scratch;
  const std::string folder = scratch.folder().string();
  const std::string log = scratch.file("strace.log");
  const std::string target = scratch.file("run.jsonl");
  if (run_shell("command -v strace").exit_status != 0) GTEST_SKIP() << "strace is not installed";
  if (run_shell("strace -qq -o '" + log + "' -e trace=getpid true").exit_status != 0) {
    GTEST_SKIP() << "this system does not let a process be traced (ptrace)";
  }
  // A sanitized build's leak check cannot work under a tracer.
  const testing::ShellRun run =
      run_shell("ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -o '" + log +
                "' -e trace=write,pwrite64,fsync,fdatasync,rename,renameat,renameat2,linkat "
                "\"$DROPS\" --headless --keys '' --duration 1 --trace '" +
                target + "'");
  ASSERT_EQ(run.exit_status, 0) << run.output;

  int last_write = -1, file_sync = -1, rename = -1, folder_sync = -1;
  const std::vector<std::string> lines = lines_of(contents(log));
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    // PID name(FD<PATH>... : the call and the file its first argument names (a call
    // resumed, "<... name resumed>", names none and is passed over).
    const std::string& line = lines[i];
    const std::size_t name_at = line.find_first_not_of("0123456789 ");
    const std::size_t open = line.find('(', name_at);
    if (name_at == std::string::npos || open == std::string::npos || line[name_at] == '<') continue;
    const std::string name = line.substr(name_at, open - name_at);
    const std::string rest = line.substr(open + 1);
    std::string path;
    const std::size_t digits = rest.find_first_not_of("0123456789");
    if (digits > 0 && digits != std::string::npos && rest[digits] == '<') {
      path = rest.substr(digits + 1, rest.find('>', digits) - digits - 1);
    }
    const bool in_folder = path.starts_with(folder + "/") && path != log;
    if ((name == "write" || name == "pwrite64") && in_folder) last_write = i;
    if ((name == "fsync" || name == "fdatasync") && in_folder && file_sync < 0) file_sync = i;
    // Onto the target: by its path, or by its name in the folder held open.
    if (name.starts_with("rename") &&
        (rest.find("\"" + target + "\"") != std::string::npos ||
         rest.find("<" + folder + ">, \"run.jsonl\"") != std::string::npos)) {
      rename = i;
    }
    if ((name == "fsync" || name == "fdatasync") && path == folder) folder_sync = i;
  }
  SCOPED_TRACE(contents(log));
  EXPECT_GE(last_write, 0) << "no write to the file";
  EXPECT_GT(file_sync, last_write) << "the file is not synced after its last write";
  EXPECT_GT(rename, file_sync) << "the file is not given its name after it is synced";
  EXPECT_GT(folder_sync, rename) << "the folder is not synced after the rename";
  EXPECT_NE(contents(target).find("\"ev\":\"end\""), std::string::npos);
}

}  // namespace
}  // namespace drops::host
