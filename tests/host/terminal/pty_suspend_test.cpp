// SPDX-License-Identifier: MIT
// A headless run on a terminal suspends and resumes under an interactive shell as every
// terminal program does: Ctrl+Z (or kill -TSTP) gives the shell its terminal back with the
// status line taken off, and after fg the terminal is raw again, the status line is drawn
// anew and keys reach the program.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "host/pty_session.h"
#include "host/scratch_folder.h"

namespace drops::host {
namespace {

using namespace std::chrono_literals;

class PtySuspend : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.open());
    // bash without line editing: the terminal's settings are what the run leaves them.
    pty_.fork_session([&] {
      for (int fd = 0; fd < 3; ++fd) ::dup2(pty_.terminal(), fd);
      ::close(pty_.master());
      ::setenv("PS1", "shell$ ", 1);
      ::execl("/bin/bash", "bash", "--norc", "--noprofile", "--noediting", "-i",
              static_cast<char*>(nullptr));
    });
    ASSERT_TRUE(pty_.wait_for_text("shell$ ", 10s)) << pty_.seen();
  }
  void TearDown() override {
    type("exit\r");
    pty_.wait_exit(5s);
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(::write(pty_.master(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  termios settings() const {
    termios now{};
    ::tcgetattr(pty_.terminal(), &now);
    return now;
  }
  // What was written from `from` on.
  std::string since(std::size_t from) const { return pty_.seen().substr(from); }
  // Reads until `text` is written after `from`, or `timeout` passes; whether it was.
  bool wait_for_text_after(std::size_t from, const std::string& text,
                           std::chrono::steady_clock::duration timeout) {
    for (const auto until = std::chrono::steady_clock::now() + timeout;
         pty_.seen().find(text, from) == std::string::npos &&
         std::chrono::steady_clock::now() < until;) {
      pty_.read_once(50);
    }
    return pty_.seen().find(text, from) != std::string::npos;
  }

  testing::PtySession pty_;
};

TEST_F(PtySuspend, CtrlZAndKillTstpGiveTheShellItsTerminalAndFgTakesItBack) {
  for (const bool typed : {true, false}) {
    SCOPED_TRACE(typed ? "Ctrl+Z" : "kill -TSTP");
    testing::ScratchFolder scratch;
    const std::string trace = scratch.file("run.jsonl");
    type(std::string(DROPS_BINARY) + " --headless --speed 1 --trace " + trace + "\r");
    ASSERT_TRUE(pty_.wait_until_raw(10s));
    ASSERT_TRUE(pty_.wait_for_text("speed 1x", 5s)) << pty_.seen();

    std::size_t mark = pty_.seen().size();
    if (typed) {
      type("\x1a");
    } else {
      const pid_t group = ::tcgetpgrp(pty_.master());
      ASSERT_GT(group, 0);
      ::kill(-group, SIGTSTP);
    }
    ASSERT_TRUE(wait_for_text_after(mark, "Stopped", 5s)) << since(mark);
    pty_.read_for(300ms);
    const termios stopped = settings();
    EXPECT_TRUE(stopped.c_lflag & ICANON);
    EXPECT_TRUE(stopped.c_lflag & ECHO);
    // The status line was taken off before the shell wrote its own line.
    const std::string to_stop = since(mark);
    const std::size_t stop_at = to_stop.find("Stopped");
    const std::size_t erased = to_stop.rfind("\r\x1b[K", stop_at);
    ASSERT_NE(erased, std::string::npos) << to_stop;
    EXPECT_EQ(to_stop.substr(erased, stop_at - erased).find("drops:"), std::string::npos)
        << to_stop;

    mark = pty_.seen().size();
    type("fg\r");
    ASSERT_TRUE(pty_.wait_until_raw(5s)) << "the terminal stayed in line mode";
    EXPECT_FALSE(settings().c_lflag & ECHO);
    EXPECT_TRUE(wait_for_text_after(mark, "\rdrops: ", 3s))
        << "no status line after fg: " << since(mark);

    mark = pty_.seen().size();
    type("\x1b");  // Esc: the program ends the run
    ASSERT_TRUE(wait_for_text_after(mark, "shell$ ", 10s)) << since(mark);
    const std::string lines = testing::contents(trace);
    EXPECT_NE(lines.find("\"ev\":\"key\""), std::string::npos) << "Esc never reached the program";
    EXPECT_NE(lines.find("\"ev\":\"end\""), std::string::npos);
    // Ctrl+Z is no key of the program's.
    EXPECT_EQ(lines.find("\"ev\":\"key\""), lines.rfind("\"ev\":\"key\"")) << lines;
    // The shell has the terminal as it was.
    pty_.read_for(200ms);
    EXPECT_TRUE(settings().c_lflag & ICANON);
  }
}

}  // namespace
}  // namespace drops::host
