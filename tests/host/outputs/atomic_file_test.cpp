// SPDX-License-Identifier: MIT
#include "host/outputs/atomic_file.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "host/scratch_folder.h"

namespace drops::host {
namespace {

using testing::ScratchFolder;

using testing::contents;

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

}  // namespace
}  // namespace drops::host
