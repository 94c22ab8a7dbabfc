// SPDX-License-Identifier: MIT
// Output files in a folder others share, through the real binary: another user (by
// setpriv) who takes temporary names first, or whose file sits in a sticky folder, and a
// file replaced with its mode, owner and group, or refused for its other names.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "host/scratch_folder.h"
#include "host/shell_run.h"

namespace drops::host {
namespace {

using testing::contents;
using testing::run_shell;
using testing::ScratchFolder;
using testing::ShellRun;

// Two users besides root, each with a group of its own.
constexpr int kOther = 65534;
constexpr int kNeighbour = 65533;

std::string as_user(int user, const std::string& command) {
  const std::string id = std::to_string(user);
  return "setpriv --reuid=" + id + " --regid=" + id + " --clear-groups " + command;
}

// A folder anyone may write, in which only a file's owner may remove or replace it (as
// /tmp is).
class SharedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be other users";
    ASSERT_EQ(::chmod(scratch.folder().c_str(), 01777), 0);
  }
  ScratchFolder scratch;
};

TEST_F(SharedFolder, TemporaryNamesTakenFirstByAnotherUserDoNotStopTheRun) {
  // While the run goes, another user puts a link under every name a temporary of this
  // process could have had if names were counted (PID and number), and some random ones.
  const std::string s = scratch.folder().string();
  const ShellRun run =
      run_shell("$DROPS --headless --speed 1 --duration 1 --keys '' --trace " + s + "/out.jsonl " +
                "--record-audio " + s + "/out.wav --record-video " + s + "/out.gif & pid=$!; " +
                as_user(kOther, "sh -c 'n=0; while [ $n -le 300 ]; do ln -s /nonexistent " + s +
                                    "/.drops-$0-$n.tmp; n=$((n+1)); done' $pid") +
                "; wait $pid; echo exit=$?");
  EXPECT_NE(run.output.find("exit=0"), std::string::npos) << run.output;
  EXPECT_NE(contents(s + "/out.jsonl").find("\"end\""), std::string::npos);
  EXPECT_GT(std::filesystem::file_size(s + "/out.wav"), 44u);
  EXPECT_GT(std::filesystem::file_size(s + "/out.gif"), 100u);
  // Nothing of the run's own is left beside its outputs and the other user's links.
  for (const std::string& name : scratch.entries()) {
    if (name.starts_with("out.")) continue;
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.file(name))) << name;
  }
}

TEST_F(SharedFolder, AnotherUsersFileThatCannotBeReplacedIsRefusedBeforeTheRun) {
  // Writable by all, so a shell's `>` could write it; but the sticky bit keeps anyone but
  // its owner from putting a new file in its place, which is how a run ends its files.
  const std::string theirs = scratch.file("theirs.jsonl");
  ASSERT_EQ(
      run_shell(as_user(kOther, "sh -c 'echo old > " + theirs + "; chmod 666 " + theirs + "'"))
          .exit_status,
      0);
  const ShellRun run = run_shell(
      as_user(kNeighbour, "$DROPS --headless --speed max --keys '' --duration 30 --trace " +
                              theirs + " --record-audio " + scratch.file("mine.wav")));
  EXPECT_EQ(run.exit_status, 2) << run.output;
  EXPECT_NE(run.output.find("drops: --trace: \"" + theirs + "\": the file belongs to another user"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(contents(theirs), "old\n");
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{"theirs.jsonl"});
  // The folder's owner may replace it.
  ASSERT_EQ(::chown(scratch.folder().c_str(), kNeighbour, kNeighbour), 0);
  const ShellRun owner = run_shell(as_user(
      kNeighbour, "$DROPS --headless --speed max --keys '' --duration 1 --trace " + theirs));
  EXPECT_EQ(owner.exit_status, 0) << owner.output;
  EXPECT_NE(contents(theirs).find("\"end\""), std::string::npos);
}

struct Attributes {
  unsigned mode;
  uid_t owner;
  gid_t group;
  nlink_t links;
  bool operator==(const Attributes&) const = default;
};

Attributes attributes_of(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return {static_cast<unsigned>(info.st_mode & 07777), info.st_uid, info.st_gid, info.st_nlink};
}

TEST_F(SharedFolder, AReplacedFileKeepsItsModeOwnerAndGroupANewOneTheUmasks) {
  const std::string mine = scratch.file("mine.jsonl"), theirs = scratch.file("theirs.wav");
  const std::string own_group = scratch.file("group.jsonl"), fresh = scratch.file("new.gif");
  std::ofstream(mine) << "private";
  ASSERT_EQ(::chmod(mine.c_str(), 0600), 0);
  std::ofstream(theirs) << "theirs";
  ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 0660), 0);
  // Another user's file in its own group, writable by it: the group stays, the owner
  // becomes the writer (only root may give a file away).
  std::ofstream(own_group) << "shared";
  ASSERT_EQ(::chown(own_group.c_str(), kOther, kNeighbour), 0);
  ASSERT_EQ(::chmod(own_group.c_str(), 0640), 0);
  const ShellRun as_root = run_shell(
      "umask 027; $DROPS --headless --speed max --keys '' --duration 1 "
      "--trace " +
      mine + " --record-audio " + theirs + " --record-video " + fresh);
  ASSERT_EQ(as_root.exit_status, 0) << as_root.output;
  EXPECT_EQ(attributes_of(mine), (Attributes{0600, 0, 0, 1}));
  EXPECT_EQ(attributes_of(theirs), (Attributes{0660, kOther, kOther, 1}));
  EXPECT_EQ(attributes_of(fresh), (Attributes{0640, 0, 0, 1}));
  EXPECT_NE(contents(mine).find("\"end\""), std::string::npos);
  ASSERT_EQ(::chmod(own_group.c_str(), 0660), 0);
  ASSERT_EQ(::chown(scratch.folder().c_str(), kNeighbour, kNeighbour), 0);
  const std::string neighbour = std::to_string(kNeighbour);
  const ShellRun in_group = run_shell("setpriv --reuid=" + neighbour + " --regid=" + neighbour +
                                      " --groups=" + neighbour +
                                      " $DROPS --headless --speed max "
                                      "--keys '' --duration 1 --trace " +
                                      own_group);
  ASSERT_EQ(in_group.exit_status, 0) << in_group.output;
  EXPECT_EQ(attributes_of(own_group), (Attributes{0660, kNeighbour, kNeighbour, 1}));
}

TEST_F(SharedFolder, AFileWithOtherNamesIsRefusedAndKeepsThemAll) {
  const std::string file = scratch.file("one.jsonl"), other = scratch.file("two.jsonl");
  std::ofstream(file) << "both";
  ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
  const ShellRun run =
      run_shell("$DROPS --headless --speed max --keys '' --duration 1 --trace " + other);
  EXPECT_EQ(run.exit_status, 2) << run.output;
  EXPECT_NE(run.output.find("has 2 names (hard links)"), std::string::npos) << run.output;
  EXPECT_EQ(attributes_of(file).links, 2u);
  EXPECT_EQ(contents(other), "both");
}

}  // namespace
}  // namespace drops::host
