// SPDX-License-Identifier: MIT
// The player's controls from the terminal of a headless paced run: F11 pauses (the run's
// time stands still), Ctrl+Shift+F11 goes back to the start by a replay.
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/pty_session.h"
#include "host/scratch_folder.h"
#include "host/terminal/terminal.h"

namespace drops::host {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class PtyPlayer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty_.open()); }

  void start(const std::string& trace) {
    started_ = Clock::now();
    pty_.start_drops({"--headless", "--speed", "1", "--trace", trace});
    // Running once the terminal is raw.
    if (!pty_.wait_until_raw(10s)) ADD_FAILURE() << "the terminal never went raw";
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(::write(pty_.master(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  int end_with_sigterm() {
    pty_.signal(SIGTERM);
    return pty_.wait_exit(30s);
  }
  double seconds_since_start() const {
    return std::chrono::duration<double>(Clock::now() - started_).count();
  }

  testing::PtySession pty_;
  Clock::time_point started_;
};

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
  pty_.read_for(2500ms);  // into the first cycle (it begins at 1.7 s)
  type("\x1b[23~");       // F11
  // Virtual time runs no faster than the wall clock, and the key is read at the next
  // refresh: the run's time stands at most at this (and a refresh) when it pauses.
  const double paused_by = seconds_since_start();
  pty_.read_for(3s);
  type("\x1b[23;6~");  // Ctrl+Shift+F11, while paused: back to the start, still paused
  pty_.read_for(1s);
  ASSERT_EQ(end_with_sigterm(), 0);
  const std::vector<std::string> lines = testing::lines_of(testing::contents(trace));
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

// A paced run on a terminal shows one status line, rewritten in place and cut to the
// terminal's width: where the run stands, paused, and after a seek.
TEST(PtyStatusLine, SaysWhereTheRunStandsInOneLineCutToTheWidth) {
  for (const unsigned short columns : {80, 40, 20}) {
    SCOPED_TRACE(columns);
    testing::PtySession pty;
    ASSERT_TRUE(pty.open());
    winsize size{.ws_row = 24, .ws_col = columns, .ws_xpixel = 0, .ws_ypixel = 0};
    ASSERT_EQ(::ioctl(pty.master(), TIOCSWINSZ, &size), 0);
    pty.start_drops({"--headless", "--speed", "1"});
    ASSERT_TRUE(pty.wait_until_raw(10s));
    ASSERT_TRUE(pty.wait_for_text(columns >= 40 ? "speed 1x" : "drops: ", 5s)) << pty.seen();
    ASSERT_EQ(::write(pty.master(), "\x1b[23~", 5), 5);  // F11: paused
    ASSERT_TRUE(pty.wait_for_text(columns >= 40 ? ", paused" : "drops: ", 2s)) << pty.seen();
    ASSERT_EQ(::write(pty.master(), "\x1b[24;5~", 7), 7);  // Ctrl+F12: 10 s on
    pty.read_for(800ms);
    const std::string seen = pty.seen();
    pty.signal(SIGTERM);
    ASSERT_EQ(pty.wait_exit(10s), 0);
    // Each rewrite starts at the line's start; none reaches the last column.
    std::size_t lines = 0;
    std::string last;
    for (std::size_t at = seen.find("\rdrops: "); at != std::string::npos;
         at = seen.find("\rdrops: ", at + 1)) {
      const std::size_t end = seen.find_first_of("\r\n\x1b", at + 1);
      last = seen.substr(at + 1, end - at - 1);
      EXPECT_LT(last.size(), columns) << last;
      ++lines;
    }
    EXPECT_GE(lines, 3u);
    if (columns == 80) {
      EXPECT_NE(seen.find(", paused"), std::string::npos);
      // After the seek, 10 s on from where it was paused, still paused.
      EXPECT_NE(last.find(", paused"), std::string::npos) << last;
      EXPECT_NE(last.find(" s, cycle "), std::string::npos) << last;
      // At least 10 s: the line shows a tenth of a second, and on a loaded machine the
      // pause may come before the first tenth has passed.
      const double at = std::stod(last.substr(7));
      EXPECT_GE(at, 10.0) << last;
    }
  }
}

// The key prompt after the error report.
constexpr const char* kPrompt = "\xe4\xbd\x95\xe3\x81\x8b\xe3\x82\xad\xe3\x83\xbc";  // 何かキー

// A seek with nothing left to reach lands at the run's end: the error report and its prompt
// are shown, and a key ends the run (no core spins, no key is lost).
TEST_F(PtyPlayer, ASeekPastTheEndLandsAtTheReportAndThePromptAnswers) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string seek;  // typed once the report shows
  };
  const Case cases[] = {
      {"--start-at 712, then on to the next landing", {"--start-at", "712"}, "\x1b[24;6~"},
      {"--start-at 800", {"--start-at", "800"}, ""},
      {"--speed 1, then on to the next landing until the end", {"--speed", "1"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::PtySession pty;
    ASSERT_TRUE(pty.open());
    std::vector<std::string> arguments{"--headless"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    pty.start_drops(arguments);
    ASSERT_TRUE(pty.wait_until_raw(10s));
    if (c.arguments[0] == "--speed") {
      // Ctrl+Shift+F12 again and again: each lands at the next landing, the last at the end.
      for (int press = 0; press < 400 && !pty.wait_for_text("(ERR=5)", 20ms); ++press) {
        ASSERT_EQ(::write(pty.master(), "\x1b[24;6~", 8), 8);
      }
    }
    ASSERT_TRUE(pty.wait_for_text("(ERR=5)", 20s)) << "the report never showed";
    ASSERT_TRUE(pty.wait_for_text(kPrompt, 5s)) << "the prompt never showed";
    if (!c.seek.empty()) {
      ASSERT_EQ(::write(pty.master(), c.seek.data(), c.seek.size()),
                static_cast<ssize_t>(c.seek.size()));
    }
    // The program empties the type-ahead buffer as its wait begins, just after the prompt.
    pty.read_for(500ms);
    ASSERT_EQ(::write(pty.master(), "a", 1), 1);
    EXPECT_EQ(pty.wait_exit(10s), 0) << "the prompt did not answer";
  }
}

// At the key prompt after the report the player's keys say what they did: the status line
// stands below the prompt (paused, waiting for a key); a seek back ends the prompt's line,
// and the report already on the terminal is not written a second time.
TEST(PtyPromptPlayer, TheStatusShowsBelowThePromptAndASeekBackWritesNoReportAgain) {
  testing::PtySession pty;
  ASSERT_TRUE(pty.open());
  pty.start_drops({"--headless", "--speed", "4", "--start-at", "800"});
  ASSERT_TRUE(pty.wait_until_raw(10s));
  ASSERT_TRUE(pty.wait_for_text(kPrompt, 20s)) << "the prompt never showed";
  const std::size_t at_prompt = pty.seen().size();
  auto type = [&](const std::string& bytes) {
    ASSERT_EQ(::write(pty.master(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  };
  auto since = [&](std::size_t from) { return pty.seen().substr(from); };
  auto wait_after = [&](std::size_t from, const std::string& text) {
    for (const auto until = Clock::now() + 5s;
         pty.seen().find(text, from) == std::string::npos && Clock::now() < until;) {
      pty.read_once(50);
    }
    return pty.seen().find(text, from) != std::string::npos;
  };
  EXPECT_TRUE(wait_after(at_prompt, ", waiting for a key")) << since(at_prompt);
  type("\x1b[23~");  // F11
  EXPECT_TRUE(wait_after(at_prompt, ", paused")) << since(at_prompt);
  // Drawn on the line below, the cursor back at the prompt's end after it.
  const std::string below = since(at_prompt);
  EXPECT_NE(below.find("\x1b"
                       "7\x1b"
                       "D\r"),
            std::string::npos)
      << below;
  EXPECT_NE(below.find("\x1b"
                       "8"),
            std::string::npos)
      << below;

  type("\x1b[23~");  // F11: on again
  std::size_t mark = pty.seen().size();
  type("\x1b[23;5~");  // Ctrl+F11: 10 s back, before the report
  EXPECT_TRUE(wait_after(mark, "\n")) << "the prompt's line was not ended";
  EXPECT_TRUE(wait_after(mark, ", speed 4x")) << since(mark);
  // At 4x the 10 s are replayed in 2.5 s: the run stands at the prompt again.
  EXPECT_TRUE(wait_after(mark, ", waiting for a key")) << since(mark);
  pty.read_for(4s);
  EXPECT_EQ(since(mark).find("(ERR=5)"), std::string::npos) << "the report was written again";
  EXPECT_EQ(since(mark).find(kPrompt), std::string::npos) << "the prompt was written again";

  mark = pty.seen().size();
  type("\x1b[23;6~");  // Ctrl+Shift+F11: from the start
  EXPECT_TRUE(wait_after(mark, "drops: 0.")) << since(mark);
  pty.signal(SIGTERM);
  EXPECT_EQ(pty.wait_exit(10s), 0);
}

}  // namespace
}  // namespace drops::host
