// SPDX-License-Identifier: MIT
// The progress line: its text, how often it is rewritten, and when a run shows it.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/run/progress.h"
#include "host/scratch_folder.h"
#include "host/video_run.h"

namespace drops::host {
namespace {

using namespace std::chrono_literals;
using machine::kCyclesPerSecond;

// Everything written to a pipe so far.
std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t count; (count = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, count);
  return text;
}

TEST(ProgressLine, SaysVirtualTimeCyclesAndSpeed) {
  EXPECT_EQ(ProgressLine::text(12 * kCyclesPerSecond + kCyclesPerSecond / 4, 11, 0.5),
            "drops: 12.2 s virtual time, 11 cycles, 24.5x real time");
  EXPECT_EQ(ProgressLine::text(kCyclesPerSecond, 1, 2.0),
            "drops: 1.0 s virtual time, 1 cycle, 0.5x real time");
  EXPECT_EQ(ProgressLine::text(0, 0, 0.0), "drops: 0.0 s virtual time, 0 cycles, - real time");
}

TEST(ProgressLine, APlayersLineSaysTheCycleOfAllTheRunHas) {
  EXPECT_EQ(ProgressLine::player_text(3 * kCyclesPerSecond, 2, "paused", 395),
            "drops: 3.0 s, cycle 2 of 395, paused");
  EXPECT_EQ(ProgressLine::player_text(0, 0, "speed 1x"), "drops: 0.0 s, cycle 0, speed 1x");
}

// Cut to the terminal's columns between characters: a kanji or kana takes two columns.
TEST(ProgressLine, CutToTheTerminalsColumnsBetweenCharacters) {
  EXPECT_EQ(ProgressLine::fit("drops: 12.0 s, cycle 3", 10), "drops: 12");
  EXPECT_EQ(ProgressLine::fit("drops: 12.0 s", 80), "drops: 12.0 s");
  // "drops: " is 7 columns, each of 一時停止中 two more.
  EXPECT_EQ(ProgressLine::fit("drops: 一時停止中", 13), "drops: 一時");
  EXPECT_EQ(ProgressLine::fit("drops: 一時停止中", 14), "drops: 一時停");
  EXPECT_EQ(ProgressLine::fit("drops: 一時停止中", 18), "drops: 一時停止中");
}

TEST(ProgressLine, RewrittenInPlaceAFewTimesASecondAndEndedWithTheLastFigures) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
  const auto start = ProgressLine::WallClock::now();
  ProgressLine line(ends[1], start);
  line.count_cycle();
  line.update(kCyclesPerSecond, start + 100ms);
  EXPECT_EQ(drain(ends[0]), "\rdrops: 1.0 s virtual time, 1 cycle, 10.0x real time\033[K");
  line.update(2 * kCyclesPerSecond, start + 200ms);  // too soon after the last
  EXPECT_EQ(drain(ends[0]), "");
  line.count_cycle();
  line.update(3 * kCyclesPerSecond, start + 400ms);
  EXPECT_EQ(drain(ends[0]), "\rdrops: 3.0 s virtual time, 2 cycles, 7.5x real time\033[K");
  line.clear();  // before other text on the terminal
  EXPECT_EQ(drain(ends[0]), "\r\033[K");
  line.update(3 * kCyclesPerSecond, start + 410ms);  // back at once
  EXPECT_NE(drain(ends[0]), "");
  line.finish(4 * kCyclesPerSecond, start + 420ms);
  EXPECT_EQ(drain(ends[0]), "\rdrops: 4.0 s virtual time, 2 cycles, 9.5x real time\033[K\n");
  ::close(ends[0]);
  ::close(ends[1]);
}

// A console that shows escape sequences as text gets the line rewritten with carriage
// returns and spaces alone: a shorter line wipes out the rest of the longer one.
TEST(ProgressLine, WithoutEscapesRewrittenWithSpaces) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
  const auto start = ProgressLine::WallClock::now();
  ProgressLine line(ends[1], start, /*escapes=*/false);
  line.set_player(12, "speed 1x");
  line.update(kCyclesPerSecond, start + 100ms);
  EXPECT_EQ(drain(ends[0]), "\rdrops: 1.0 s, cycle 12, speed 1x");
  line.set_player(12, "paused");
  line.update(kCyclesPerSecond, start + 400ms);
  EXPECT_EQ(drain(ends[0]), "\rdrops: 1.0 s, cycle 12, paused  ");
  line.clear();
  EXPECT_EQ(drain(ends[0]), "\r" + std::string(30, ' ') + "\r");
  line.finish(2 * kCyclesPerSecond, start + 420ms);
  EXPECT_EQ(drain(ends[0]), "\rdrops: 2.0 s, cycle 12, paused\n");
  // The spaces go by the columns a line takes: a wide character takes two.
  line.set_player(12, "一時停止");
  line.update(2 * kCyclesPerSecond, start + 800ms);
  EXPECT_EQ(drain(ends[0]), "\rdrops: 2.0 s, cycle 12, 一時停止");
  line.set_player(12, "x");
  line.update(2 * kCyclesPerSecond, start + 1200ms);
  EXPECT_EQ(drain(ends[0]), "\rdrops: 2.0 s, cycle 12, x" + std::string(7, ' '));
  ::close(ends[0]);
  ::close(ends[1]);
}

// Runs drops with standard error on a new terminal; what the terminal showed.
std::string run_on_terminal(const std::vector<std::string>& arguments) {
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);  // only standard error stays on the terminal
    std::vector<std::string> words{DROPS_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = testing::test_environment();
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  std::string shown;
  char buffer[4096];
  for (ssize_t count; (count = ::read(terminal, buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, count);
  }
  ::waitpid(child, nullptr, 0);
  ::close(terminal);
  return shown;
}

TEST(ProgressLine, ShownOnATerminalOnlyWhenTheRunWritesFiles) {
  testing::ScratchFolder scratch;
  const std::vector<std::string> run{"--headless", "--keys", "", "--duration", "3"};
  std::vector<std::string> with_file = run;
  with_file.insert(with_file.end(), {"--trace", scratch.file("t.jsonl")});
  const std::string shown = run_on_terminal(with_file);
  // The first line at the start, the last with the figures at the end (the end sequence
  // runs a little past the duration).
  EXPECT_TRUE(shown.starts_with("\rdrops: 0.0 s virtual time, 0 cycles, ")) << shown;
  EXPECT_NE(shown.find("\rdrops: 3.1 s virtual time, 2 cycles, "), std::string::npos) << shown;
  EXPECT_TRUE(shown.ends_with("real time\033[K\r\n")) << shown;  // the terminal adds the \r
  EXPECT_EQ(run_on_terminal(run), "");

  // Standard error not a terminal: nothing, though the run writes a file.
  with_file.push_back("--record-audio");
  with_file.push_back(scratch.file("a.wav"));
  const testing::Finished quiet = testing::run_to_end(
      [&] {
        std::vector<std::string> argv{DROPS_BINARY};
        argv.insert(argv.end(), with_file.begin(), with_file.end());
        return argv;
      }(),
      scratch.file("drops"));
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace drops::host
