// SPDX-License-Identifier: MIT
// The program on a pseudo-terminal as a person runs it: the key prompt at --speed max
// waits in wall time (its recording grows no faster than the clock), the progress line
// never overwrites the console's text, and a run in the background of its shell leaves
// the terminal alone.
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/pty_session.h"
#include "host/scratch_folder.h"

namespace drops::host {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::contents;
using testing::ScratchFolder;

const std::string kPrompt = "何かキーを押してください";

// The lines a terminal shows for `bytes`: CR back to the line's start, LF to the next
// line, ESC [ K erases to the line's end, other escape sequences do nothing; text
// overwrites what it is written over (a byte for a column is enough to see an overwrite).
std::vector<std::string> screen_lines(const std::string& bytes) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    std::string& line = lines.back();
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
      if (end < bytes.size() && bytes[end] == 'K') line.resize(std::min(line.size(), column));
      i = end;
    } else {
      if (column < line.size()) {
        line[column] = c;
      } else {
        line.push_back(c);
      }
      ++column;
    }
  }
  return lines;
}

class PtyPrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.open());
    ASSERT_EQ(tcgetattr(pty_.terminal(), &before_), 0);
  }

  testing::PtySession pty_;
  termios before_{};
};

TEST_F(PtyPrompt, AtSpeedMaxThePromptWaitsInWallTimeAndNothingOverwritesTheReport) {
  ScratchFolder scratch;
  const std::string wav = scratch.file("run.wav"), trace = scratch.file("run.jsonl");
  pty_.start_drops({"--headless", "--speed", "max", "--record-audio", wav, "--trace", trace});
  // The whole run to the error report, at full speed (longer in a sanitized build).
  ASSERT_TRUE(pty_.wait_for_text(kPrompt, 600s)) << "no key prompt";
  const Clock::time_point prompt_seen = Clock::now();
  const std::size_t at_prompt = pty_.seen().size();
  pty_.read_until(prompt_seen + 1500ms);
  const std::string while_waiting = pty_.seen().substr(at_prompt);
  ASSERT_EQ(::write(pty_.master(), "a", 1), 1);
  EXPECT_EQ(pty_.wait_exit(60s), 0);
  const double waited = std::chrono::duration<double>(Clock::now() - prompt_seen).count();

  // The recording went on past the report by no more than the wall time the prompt was
  // shown, and the short pause before the wait (unthrottled it ran for hours).
  std::ifstream lines(trace);
  double error_at = -1;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\"ev\":\"error\"") != std::string::npos)
      error_at = std::stod(line.substr(line.find("\"t\":") + 4)) / 1e6;
  }
  ASSERT_GT(error_at, 0);
  std::ifstream sound(wav, std::ios::binary);
  char header[44];
  ASSERT_TRUE(sound.read(header, sizeof header));
  std::uint32_t rate = 0, data_bytes = 0;
  std::memcpy(&rate, header + 24, 4);
  std::memcpy(&data_bytes, header + 40, 4);
  const double length = data_bytes / 2.0 / rate;
  EXPECT_GT(length, error_at);
  EXPECT_LE(length - error_at, waited + 1.0) << "the WAV ran ahead of the clock at the prompt";

  // No progress line at the prompt, and the report and the prompt read whole.
  EXPECT_EQ(while_waiting.find("drops:"), std::string::npos) << while_waiting;
  const std::vector<std::string> shown = screen_lines(pty_.seen());
  auto shows = [&](const std::string& text) {
    for (const std::string& line : shown) {
      if (line == text) return true;
    }
    return false;
  };
  EXPECT_TRUE(shows("module=TEST     at address 0E2A:025B"))
      << pty_.seen().substr(pty_.seen().size() / 2);
  EXPECT_TRUE(shows(kPrompt)) << pty_.seen().substr(pty_.seen().size() / 2);
}

TEST_F(PtyPrompt, ARunInTheBackgroundOfItsShellLeavesTheTerminalAlone) {
  // A session with the terminal, as a shell has, and the program in a process group of
  // its own that is not the terminal's foreground group (as `drops ... &`).
  const int terminal = pty_.terminal();
  pty_.fork_session([terminal] {
    const pid_t program = ::fork();
    if (program == 0) {
      ::setpgid(0, 0);
      for (int fd = 0; fd < 3; ++fd) ::dup2(terminal, fd);
      ::execl(DROPS_BINARY, DROPS_BINARY, "--headless", "--duration", "2", nullptr);
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(program, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
      ::kill(program, SIGKILL);
      ::_exit(99);  // stopped by the terminal (SIGTTOU)
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 98);
  });
  EXPECT_EQ(pty_.wait_exit(60s), 0) << "99: the program was stopped for taking the terminal";
  termios after{};
  ASSERT_EQ(tcgetattr(pty_.terminal(), &after), 0);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
}

TEST_F(PtyPrompt, TimeoutsSigtermAtThePromptWritesTheOutputs) {
  // As an interactive shell runs `timeout 4 drops ...`: timeout in the terminal's
  // foreground group, which then puts itself and the program in a group of their own (in
  // the background) and at the end sends SIGTERM to the program and again to that group.
  if (::access("/usr/bin/timeout", X_OK) != 0) GTEST_SKIP() << "no timeout";
  ScratchFolder scratch;
  const std::string trace = scratch.file("trace.jsonl");
  const int terminal = pty_.terminal();
  pty_.fork_session([terminal, &trace] {
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      ::signal(SIGTTOU, SIG_IGN);
      ::tcsetpgrp(terminal, ::getpgrp());
      ::signal(SIGTTOU, SIG_DFL);
      for (int fd = 0; fd < 3; ++fd) ::dup2(terminal, fd);
      ::execl("/usr/bin/timeout", "timeout", "4", DROPS_BINARY, "--headless", "--start-at", "712",
              "--trace", trace.c_str(), nullptr);
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(job, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
      ::kill(job, SIGKILL);
      ::_exit(99);  // stopped by the terminal
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  });
  // timeout's own status for a command it had to end.
  EXPECT_EQ(pty_.wait_exit(60s), 124) << pty_.seen();
  EXPECT_NE(contents(trace).find("\"ev\":\"end\""), std::string::npos) << pty_.seen();
  termios after{};
  ASSERT_EQ(tcgetattr(pty_.terminal(), &after), 0);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
}

}  // namespace
}  // namespace drops::host
