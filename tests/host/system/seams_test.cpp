// SPDX-License-Identifier: MIT
// The POSIX side of the system seams: the kinds of standard streams, whole writes and their
// errors, the terminal's width, the end requests' handler and its nesting, and libraries.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "host/scratch_folder.h"
#include "host/system/end_requests.h"
#include "host/system/library.h"
#include "host/system/streams.h"

namespace drops::host::system {
namespace {

using testing::ScratchFolder;

// A descriptor opened for a test, closed at the end of the scope.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

TEST(SystemStreams, EachKindOfDescriptorIsToldApart) {
  ScratchFolder scratch;
  Descriptor file{::open(scratch.file("f").c_str(), O_WRONLY | O_CREAT, 0600)};
  Descriptor folder{::open(scratch.folder().c_str(), O_RDONLY | O_DIRECTORY)};
  Descriptor null{::open(kNullDevice, O_RDONLY)};
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  Descriptor reader{ends[0]}, writer{ends[1]};
  int controller = -1, terminal = -1;
  ASSERT_EQ(::openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
  Descriptor pty_controller{controller}, pty_terminal{terminal};
  Descriptor closed{::dup(file.fd)};
  ::close(closed.fd);

  EXPECT_EQ(stream_kind(file.fd), StreamKind::kFile);
  EXPECT_EQ(stream_kind(folder.fd), StreamKind::kFolder);
  EXPECT_EQ(stream_kind(null.fd), StreamKind::kDevice);
  EXPECT_EQ(stream_kind(writer.fd), StreamKind::kPipe);
  EXPECT_EQ(stream_kind(terminal), StreamKind::kTerminal);
  EXPECT_TRUE(is_terminal(terminal));
  EXPECT_FALSE(is_terminal(null.fd));
  EXPECT_EQ(stream_kind(closed.fd), StreamKind::kClosed);
  closed.fd = -1;

  const winsize size{.ws_row = 30, .ws_col = 97, .ws_xpixel = 0, .ws_ypixel = 0};
  ASSERT_EQ(::ioctl(terminal, TIOCSWINSZ, &size), 0);
  EXPECT_EQ(terminal_columns(terminal), 97);
  EXPECT_EQ(terminal_columns(file.fd), 0);
}

TEST(SystemStreams, WritesGoWholeAndAGoneReaderIsEpipe) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  Descriptor reader{ends[0]}, writer{ends[1]};
  const std::string text(10000, 'x');
  EXPECT_EQ(write_all(writer.fd, text), 0);
  std::string read(text.size(), '\0');
  std::size_t got = 0;
  while (got < read.size()) {
    const ssize_t count = ::read(reader.fd, read.data() + got, read.size() - got);
    ASSERT_GT(count, 0);
    got += static_cast<std::size_t>(count);
  }
  EXPECT_EQ(read, text);

  ::close(reader.fd);
  reader.fd = -1;
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(write_all(writer.fd, "more"), EPIPE);
  EXPECT_EQ(write_text(writer.fd, "more"), EPIPE);
  std::signal(SIGPIPE, previous);
}

volatile std::sig_atomic_t g_received = 0;
void note(int signal_number) {
  g_received = signal_number;
}

TEST(SystemEndRequests, TheHandlerGetsEachRequestAndNestedInstallsUndoAtTheLast) {
  const auto before = std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGTERM, before);
  g_received = 0;
  install_end_handler(&note);
  install_end_handler(&note);
  for (const int request : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    g_received = 0;
    std::raise(request);
    EXPECT_EQ(g_received, request);
  }
  // A closed pipe is an error on the write, no request.
  std::raise(SIGPIPE);
  uninstall_end_handler();
  g_received = 0;
  std::raise(SIGTERM);
  EXPECT_EQ(g_received, SIGTERM) << "the inner uninstall kept the handler";
  uninstall_end_handler();
  const auto after = std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGTERM, after);
  EXPECT_EQ(after, before);
  uninstall_end_handler();  // one too many does nothing
}

volatile std::sig_atomic_t g_requests = 0;
void count(int) {
  g_requests = g_requests + 1;
}

TEST(SystemEndRequests, OneSendersSignalTwiceInAMomentIsOneRequest) {
  // As timeout sends SIGTERM to the program and then to its process group: one request.
  // The same again a second later, or another signal, is a second one.
  g_requests = 0;
  install_end_handler(&count);
  ::kill(::getpid(), SIGTERM);
  ::usleep(20'000);
  ::kill(::getpid(), SIGTERM);
  EXPECT_EQ(g_requests, 1);
  ::kill(::getpid(), SIGINT);
  EXPECT_EQ(g_requests, 2);
  ::usleep(1'100'000);
  ::kill(::getpid(), SIGINT);
  EXPECT_EQ(g_requests, 3);
  uninstall_end_handler();
}

TEST(SystemLibrary, AMissingLibraryIsAnErrorAndTheProgramHasAFolder) {
  ScratchFolder scratch;
  std::string error;
  EXPECT_EQ(load_library(scratch.folder() / "none.so", error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(executable_folder().empty());
}

}  // namespace
}  // namespace drops::host::system
