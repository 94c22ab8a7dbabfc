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

namespace drops::host {
namespace {

// Links and FIFOs that another user plants in the shared folder, for every kind of file the
// run writes or reads there: refused before the run, whatever fs.protected_symlinks and
// fs.protected_fifos say on this machine, and the victim's file (in a folder of the
// victim's own) left as it was.
class PlantedInSharedFolder : public SharedFolder {
 protected:
  void SetUp() override {
    SharedFolder::SetUp();
    if (IsSkipped()) return;
    victim_folder = scratch.file("victim");
    std::filesystem::create_directory(victim_folder);
    victim = victim_folder + "/precious";
    std::ofstream(victim) << "precious";
    ASSERT_EQ(::chown(victim.c_str(), kNeighbour, kNeighbour), 0);
    ASSERT_EQ(::chown(victim_folder.c_str(), kNeighbour, kNeighbour), 0);
    shared = scratch.file("shared");
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  }
  // Runs `plant` as the other user, then the run with `arguments`.
  ShellRun plant_and_run(const std::string& plant, const std::string& arguments) {
    EXPECT_EQ(run_shell(as_user(kOther, "sh -c '" + plant + "'")).exit_status, 0) << plant;
    const std::string keys = arguments.starts_with("--keys") ? "" : "--keys '' ";
    return run_shell("timeout 30 $DROPS --headless --speed max --duration 1 " + keys + arguments);
  }
  std::string victim_folder, victim, shared;
};

TEST_F(PlantedInSharedFolder, AnotherUsersLinkOrFifoIsRefusedForEveryOutputAndInput) {
  struct Case {
    const char* option;
    const char* name;
    const char* planted;  // "link", "dangling", "fifo"
    const char* said;
  };
  const Case cases[] = {
      {"--trace", "t.jsonl", "link", "symbolic link"},
      {"--record-audio", "a.wav", "dangling", "symbolic link"},
      {"--record-video", "v.gif", "link", "symbolic link"},
      {"--record-keys", "k.keys", "dangling", "symbolic link"},
      {"--screenshot", "s.png@0.5", "link", "symbolic link"},
      {"--trace", "f.jsonl", "fifo", "FIFO"},
      {"--keys @", "in.keys", "link", "symbolic link"},
      {"--keys @", "in-fifo.keys", "fifo", "FIFO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.planted);
    std::string path = shared + "/" + c.name;
    if (path.ends_with("@0.5")) path.resize(path.size() - 4);
    const std::string target =
        std::string(c.planted) == "dangling" ? victim_folder + "/new-" + c.name : victim;
    const std::string plant =
        std::string(c.planted) == "fifo" ? "mkfifo -m 666 " + path : "ln -s " + target + " " + path;
    const std::string option(c.option);
    const std::string given = option.ends_with('@')      ? option + path
                              : option == "--screenshot" ? option + " " + path + "@0.5"
                                                         : option + " " + path;
    const ShellRun run = plant_and_run(plant, given);
    EXPECT_EQ(run.exit_status, 2) << run.output;
    EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("another user's"), std::string::npos) << run.output;
    EXPECT_EQ(contents(victim), "precious");
    if (target != victim) {
      EXPECT_FALSE(std::filesystem::exists(target)) << target;
    }
  }
  EXPECT_EQ(std::filesystem::directory_iterator(victim_folder)->path().filename(), "precious");
}

TEST_F(PlantedInSharedFolder, TheUsersOwnLinkIsFollowedAndStays) {
  // The link is the user's (root's here), so its target is written and the link kept.
  const std::string mine = scratch.file("mine.jsonl");
  std::filesystem::create_symlink(mine, shared + "/own.jsonl");
  const ShellRun run = run_shell("$DROPS --headless --speed max --keys '' --duration 1 --trace " +
                                 shared + "/own.jsonl");
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_TRUE(std::filesystem::is_symlink(shared + "/own.jsonl"));
  EXPECT_NE(contents(mine).find("\"end\""), std::string::npos);
}

TEST_F(PlantedInSharedFolder, ALinkPlantedAndRemovedInALoopIsNeverWrittenThrough) {
  // The other user keeps putting a link at the trace's name and taking it away while runs
  // go: each run either writes its own file or refuses the name, and never the victim's.
  const std::string path = shared + "/raced.jsonl";
  const std::string racer = as_user(kOther, "sh -c 'while :; do ln -sf " + victim + " " + path +
                                                "; rm -f " + path + "; done' 2>/dev/null");
  const ShellRun run = run_shell(
      racer +
      " & racer=$!; ok=0; refused=0; i=0; while [ $i -lt 20 ]; do "
      "rm -f " +
      path + "; $DROPS --headless --speed max --keys '' --duration 0.2 --trace " + path +
      " >/dev/null 2>&1; case $? in 0) ok=$((ok+1));; *) refused=$((refused+1));; esac; "
      "i=$((i+1)); done; kill $racer; wait $racer 2>/dev/null; echo ok=$ok refused=$refused");
  EXPECT_NE(run.output.find("ok="), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("ok=0 "), std::string::npos) << run.output;
  EXPECT_EQ(contents(victim), "precious") << run.output;
  EXPECT_EQ(std::filesystem::directory_iterator(victim_folder)->path().filename(), "precious");
}

}  // namespace
}  // namespace drops::host
