// The player's controls from the terminal of a headless paced run: F11 pauses (the run's
// time stands still), Ctrl+Shift+F11 goes back to the start by a replay.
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/scratch_folder.h"
#include "host/terminal/terminal.h"

namespace drops::host {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class PtyPlayer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(openpty(&master_, &terminal_, nullptr, nullptr, nullptr), 0); }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
    ::close(terminal_);
  }

  void start(const std::string& trace) {
    started_ = Clock::now();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(terminal_, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) ::dup2(terminal_, fd);
      ::close(master_);
      ::execl(DROPS_BINARY, DROPS_BINARY, "--headless", "--speed", "1", "--trace", trace.c_str(),
              nullptr);
      ::_exit(127);
    }
    // Running once the terminal is raw.
    for (const Clock::time_point until = Clock::now() + 10s; Clock::now() < until;) {
      termios now{};
      tcgetattr(terminal_, &now);
      if (!(now.c_lflag & ICANON)) return;
      drain(10ms);
    }
    ADD_FAILURE() << "the terminal never went raw";
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void drain(Clock::duration time) {
    for (const Clock::time_point until = Clock::now() + time; Clock::now() < until;) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) {
        char buffer[4096];
        [[maybe_unused]] ssize_t n = ::read(master_, buffer, sizeof buffer);
      }
    }
  }
  int end_with_sigterm() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (const Clock::time_point until = Clock::now() + 30s; Clock::now() < until;) {
      drain(10ms);
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }
  double seconds_since_start() const {
    return std::chrono::duration<double>(Clock::now() - started_).count();
  }

  int master_ = -1, terminal_ = -1;
  pid_t pid_ = -1;
  Clock::time_point started_;
};

std::vector<std::string> lines_of(const std::string& path) {
  std::istringstream in(testing::contents(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

long long time_of(const std::string& line) {
  return std::stoll(line.substr(line.find("\"t\":") + 4));
}

TEST(TerminalHotkeys, F11AndF12AreTakenAsideAlsoWhenCutBetweenReads) {
  TerminalKeyDecoder decoder;
  const std::string first = "a\x1b[23~\x1b[24;5~\x1b[2";
  const std::string second = "3;6~b\x1b[24~";
  auto bytes = [](const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
  };
  const auto keys_one = decoder.feed(bytes(first));
  const auto keys_two = decoder.feed(bytes(second));
  ASSERT_EQ(keys_one.size(), 1u);
  EXPECT_EQ(keys_one[0].character, 'a');
  ASSERT_EQ(keys_two.size(), 1u);
  EXPECT_EQ(keys_two[0].character, 'b');
  EXPECT_EQ(decoder.take_hotkeys(),
            (std::vector{TerminalHotkey::kF11, TerminalHotkey::kCtrlF12,
                         TerminalHotkey::kCtrlShiftF11, TerminalHotkey::kF12}));
  EXPECT_TRUE(decoder.take_hotkeys().empty());
}

TEST_F(PtyPlayer, F11PausesTheRunsTimeAndCtrlShiftF11StartsItAgain) {
  testing::ScratchFolder scratch;
  const std::string trace = scratch.file("trace.jsonl");
  start(trace);
  drain(2500ms);     // into the first cycle (it begins at 1.7 s)
  type("\x1b[23~");  // F11
  // Virtual time runs no faster than the wall clock, and the key is read at the next
  // refresh: the run's time stands at most at this (and a refresh) when it pauses.
  const double paused_by = seconds_since_start();
  drain(3s);
  type("\x1b[23;6~");  // Ctrl+Shift+F11, while paused: back to the start, still paused
  drain(1s);
  ASSERT_EQ(end_with_sigterm(), 0);
  const std::vector<std::string> lines = lines_of(trace);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_NE(lines.back().find("\"ev\":\"end\""), std::string::npos) << lines.back();
  long long last_before_seek = 0;
  bool seek = false;
  for (const std::string& line : lines) {
    if (line.find("\"ev\":\"seek\"") != std::string::npos) {
      seek = true;
      EXPECT_LT(time_of(line), 100'000) << line;  // the start's first refresh
    } else if (!seek) {
      last_before_seek = time_of(line);
    }
  }
  EXPECT_TRUE(seek);
  EXPECT_LT(last_before_seek, static_cast<long long>((paused_by + 0.1) * 1e6));
  // No key reached the program: F11 and F12 are the host's.
  for (const std::string& line : lines) EXPECT_EQ(line.find("\"ev\":\"key\""), std::string::npos);
}

}  // namespace
}  // namespace drops::host
