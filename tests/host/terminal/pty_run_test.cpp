// The program run on a pseudo-terminal: its keys come from the terminal in raw mode, and
// the terminal's settings are back as they were however the run ends.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

class PtyRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &terminal_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(terminal_, &before_), 0);
  }
  void TearDown() override {
    if (master_ >= 0) ::close(master_);
    if (terminal_ >= 0) ::close(terminal_);
  }

  // drops --headless on the terminal as standard input, output and error.
  void start(const char* speed) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(terminal_, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) ::dup2(terminal_, fd);
      ::close(master_);
      ::execl(DROPS_BINARY, DROPS_BINARY, "--headless", "--speed", speed, nullptr);
      ::_exit(127);
    }
  }

  // Reads what the program writes until `text` appears or the deadline passes.
  bool wait_for_raw_mode() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      termios now{};
      tcgetattr(terminal_, &now);
      if (!(now.c_lflag & ICANON)) return true;
      drain(10);
    }
    return false;
  }

  void drain(int milliseconds) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, milliseconds) > 0) {
      char buffer[4096];
      [[maybe_unused]] ssize_t n = ::read(master_, buffer, sizeof buffer);
    }
  }

  int wait_exit() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      drain(10);
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    return -1;
  }

  int master_ = -1, terminal_ = -1;
  pid_t pid_ = -1;
  termios before_{};
};

TEST_F(PtyRun, EscTypedOnTheTerminalEndsTheRunAndTheSettingsComeBack) {
  start("4");
  ASSERT_TRUE(wait_for_raw_mode());
  ASSERT_EQ(::write(master_, "\x1b", 1), 1);
  EXPECT_EQ(wait_exit(), 0);
  termios after{};
  ASSERT_EQ(tcgetattr(terminal_, &after), 0);
  EXPECT_TRUE(same_settings(before_, after));
}

TEST_F(PtyRun, SigtermEndsTheRunAndTheSettingsComeBack) {
  start("1");
  ASSERT_TRUE(wait_for_raw_mode());
  ::kill(pid_, SIGTERM);
  EXPECT_EQ(wait_exit(), 0);
  termios after{};
  ASSERT_EQ(tcgetattr(terminal_, &after), 0);
  EXPECT_TRUE(same_settings(before_, after));
}

}  // namespace
