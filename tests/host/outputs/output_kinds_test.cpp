// SPDX-License-Identifier: MIT
// Output paths of every kind: a regular or new file is replaced whole at commit, a link is
// followed and stays a link, a device, a FIFO or "-" takes the bytes as a stream and stays
// what it is, and what cannot be written is refused before anything is.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "host/outputs/atomic_file.h"
#include "host/scratch_folder.h"
#include "host/socket_file.h"

namespace drops::host {
namespace {

using testing::contents;
using testing::ScratchFolder;

void put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool write_whole(const std::string& path, std::string_view text, std::string& error) {
  AtomicFile file;
  if (!file.open(path, error)) return false;
  file.write(text);
  return file.commit(error);
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

TEST(OutputKinds, ALinkIsFollowedAndStaysALink) {
  ScratchFolder scratch;
  put(scratch.file("real.txt"), "old");
  std::filesystem::create_symlink("real.txt", scratch.file("link.txt"));
  std::filesystem::create_symlink("later.txt", scratch.file("dangling.txt"));
  std::string error;
  ASSERT_TRUE(write_whole(scratch.file("link.txt"), "new", error)) << error;
  ASSERT_TRUE(write_whole(scratch.file("dangling.txt"), "made", error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(scratch.file("link.txt")));
  EXPECT_TRUE(std::filesystem::is_symlink(scratch.file("dangling.txt")));
  EXPECT_EQ(contents(scratch.file("real.txt")), "new");
  EXPECT_EQ(contents(scratch.file("later.txt")), "made");
  EXPECT_EQ(scratch.entries(),
            (std::vector<std::string>{"dangling.txt", "later.txt", "link.txt", "real.txt"}));
}

TEST(OutputKinds, AFifoAndADeviceTakeAStreamAndAreNotReplaced) {
  ScratchFolder scratch;
  const std::string fifo = scratch.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string error;
  {
    AtomicFile file;
    ASSERT_TRUE(file.open(fifo, error)) << error;
    EXPECT_TRUE(file.streams());
    file.write(std::string_view("through"));
    ASSERT_TRUE(file.commit(error)) << error;
  }
  EXPECT_EQ(read_all(reader), "through");
  ::close(reader);
  struct stat info {};
  ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));

  // The null device, made here (as root), not the system's.
  const std::string device = scratch.file("null");
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "mknod needs root";
  }
  ASSERT_TRUE(write_whole(device, "gone", error)) << error;
  ASSERT_EQ(::stat(device.c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(info.st_rdev, makedev(1, 3));
  EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"fifo", "null"}));
}

TEST(OutputKinds, DashIsStandardOutput) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const int saved = ::dup(1);
  ::dup2(pipe_fds[1], 1);
  ::close(pipe_fds[1]);
  std::string error;
  const bool written = write_whole("-", "out\n", error);
  ::dup2(saved, 1);
  ::close(saved);
  ASSERT_TRUE(written) << error;
  EXPECT_EQ(read_all(pipe_fds[0]), "out\n");
  ::close(pipe_fds[0]);
}

TEST(OutputKinds, ANameOfTheLongestLengthIsWrittenAndNothingElseIsLeft) {
  ScratchFolder scratch;
  const std::string name(255, 'n');
  std::string error;
  ASSERT_TRUE(write_whole(scratch.file(name), "long", error)) << error;
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{name});
}

TEST(OutputKinds, WhatCannotBeAnOutputIsRefused) {
  ScratchFolder scratch;
  const std::string socket_path = scratch.file("socket");
  const int listener = testing::bind_unix_socket(socket_path);
  ASSERT_GE(listener, 0);
  std::filesystem::create_directory(scratch.file("folder"));
  std::filesystem::create_directory_symlink("folder", scratch.file("folder-link"));
  std::filesystem::create_symlink("loop", scratch.file("loop"));
  struct Case {
    std::string path;
    std::string said;
  };
  const Case cases[] = {
      {socket_path, "is not a file, a character device or a FIFO"},
      {scratch.file("folder"), "is a folder"},
      {scratch.file("folder-link"), "is a folder"},
      {scratch.file("loop"), "symbolic links"},
      {scratch.file(std::string(256, 'n')), "too long"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(check_output_path(c.path, error)) << c.path;
    EXPECT_NE(error.find(c.said), std::string::npos) << c.path << ": " << error;
  }
  ::close(listener);
}

TEST(OutputKinds, AFileTheUserMayNotWriteIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be another user";
  ScratchFolder scratch;
  const std::string locked = scratch.file("locked.txt");
  put(locked, "keep");
  ::chmod(locked.c_str(), 0444);
  ::chmod(scratch.folder().c_str(), 0777);  // the folder itself may be written
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    std::string error;
    const bool refused =
        !check_output_path(locked, error) && error.find("Permission denied") != std::string::npos;
    const bool new_file_fine = check_output_path(locked + ".new", error);
    ::_exit(refused && new_file_fine ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(contents(locked), "keep");
}

TEST(OutputKinds, TwoPathsToOneFileHaveOneIdentity) {
  ScratchFolder scratch;
  put(scratch.file("a.wav"), "");
  std::filesystem::create_symlink("a.wav", scratch.file("b.wav"));
  std::filesystem::create_directory(scratch.file("sub"));
  std::string error;
  auto identity = [&](const std::string& path) {
    const auto target = resolve_output_path(path, error);
    EXPECT_TRUE(target) << path << ": " << error;
    return target ? target->identity : std::string();
  };
  EXPECT_EQ(identity(scratch.file("a.wav")), identity(scratch.file("b.wav")));
  EXPECT_EQ(identity(scratch.file("new.wav")), identity(scratch.file("sub/../new.wav")));
  EXPECT_NE(identity(scratch.file("new.wav")), identity(scratch.file("a.wav")));
  EXPECT_EQ(identity("-"), "-");
}

}  // namespace
}  // namespace drops::host
