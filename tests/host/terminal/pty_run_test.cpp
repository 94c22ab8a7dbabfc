// SPDX-License-Identifier: MIT
// The program run on a pseudo-terminal: its keys come from the terminal in raw mode, and
// the terminal's settings are back as they were however the run ends.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "host/pty_session.h"

namespace {

using namespace std::chrono_literals;

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

class PtyRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.open());
    ASSERT_EQ(tcgetattr(pty_.terminal(), &before_), 0);
  }

  // drops --headless on the terminal as standard input, output and error.
  void start(const char* speed) { pty_.start_drops({"--headless", "--speed", speed}); }

  drops::host::testing::PtySession pty_;
  termios before_{};
};

TEST_F(PtyRun, EscTypedOnTheTerminalEndsTheRunAndTheSettingsComeBack) {
  start("4");
  ASSERT_TRUE(pty_.wait_until_raw(10s));
  ASSERT_EQ(::write(pty_.master(), "\x1b", 1), 1);
  EXPECT_EQ(pty_.wait_exit(20s), 0);
  termios after{};
  ASSERT_EQ(tcgetattr(pty_.terminal(), &after), 0);
  EXPECT_TRUE(same_settings(before_, after));
}

TEST_F(PtyRun, SigtermEndsTheRunAndTheSettingsComeBack) {
  start("1");
  ASSERT_TRUE(pty_.wait_until_raw(10s));
  pty_.signal(SIGTERM);
  EXPECT_EQ(pty_.wait_exit(20s), 0);
  termios after{};
  ASSERT_EQ(tcgetattr(pty_.terminal(), &after), 0);
  EXPECT_TRUE(same_settings(before_, after));
}

}  // namespace
