// SPDX-License-Identifier: MIT
// The session as every front end drives it: the player's tables, pacing, seeks (stretches
// after a seek equal the whole run's; every seek bounded by the run's end), the end.
#include "session/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "session/hotkeys.h"
#include "session/player.h"
#include "session/session_test_support.h"
#include "session/trace_format.h"

namespace drops::session {
namespace {

using machine::Cycles;
using machine::kCyclesPerSecond;
using testing::scripted;
using testing::time_of;
using testing::whole_run;
using testing::whole_run_from;

// The trace's lines and the console's text, as a front end's outputs take them.
class Lines final : public Recorder {
 public:
  bool wants_trace() const override { return true; }
  void on_trace(const machine::TraceEvent& event) override {
    std::string line;
    append_trace_line(line, event);
    lines.push_back(line);
  }
  void on_console_output(std::span<const std::uint8_t> bytes) override {
    console.append(bytes.begin(), bytes.end());
  }
  void on_seek_landed(SeekLanding how, const Moment& moment,
                      const machine::BeeperChange& /*beeper*/) override {
    landings.push_back(how);
    landed_at.push_back(moment.now);
  }

  std::vector<std::string> lines;
  std::string console;
  std::vector<SeekLanding> landings;
  std::vector<Cycles> landed_at;
};

// A person at the keyboard, on a console: the report waits for a key.
SessionConfig live() {
  SessionConfig config;
  config.speed = kUnthrottled;
  return config;
}

// Advances until the current seek lands; at most `calls` advances.
bool land(Session& session, int calls = 50) {
  for (int call = 0; call < calls && session.seeking(); ++call) {
    if (!session.advance_to(machine::kNever)) break;
  }
  return !session.seeking();
}

std::vector<std::string> after_seek_marker(const Lines& lines, std::size_t from) {
  return {lines.lines.begin() + static_cast<std::ptrdiff_t>(from), lines.lines.end()};
}

TEST(PlayerTables, SpeedsStepThroughTheTableFromAQuarterTo64) {
  const struct {
    double from, faster, slower;
  } cases[] = {
      {1, 2, 0.5},    {0.25, 0.5, 0.25}, {64, 64, 32},
      {3, 4, 2},      {0.3, 0.5, 0.25},  {kUnthrottled, kUnthrottled, 64},
      {100, 100, 64},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(faster_speed(c.from), c.faster) << c.from;
    EXPECT_EQ(slower_speed(c.from), c.slower) << c.from;
  }
  EXPECT_EQ(volume_gain(100, false), 1.0);
  EXPECT_EQ(volume_gain(50, false), 0.25);
  EXPECT_EQ(volume_gain(80, true), 0.0);
  EXPECT_EQ(volume_gain(-5, false), 0.0);
}

TEST(Pacer, FollowsWallTimeAtTheSpeedAndStartsAfreshWhenFarBehind) {
  Pacer pacer;
  constexpr Cycles kMs = kCyclesPerSecond / 1000;
  EXPECT_EQ(pacer.target(1'000'000, 100 * kMs, 2.0), 100 * kMs);  // the pace starts here
  EXPECT_EQ(pacer.target(1'010'000, 100 * kMs, 2.0), 120 * kMs);  // 10 ms later at 2x
  EXPECT_EQ(pacer.wall_time_of(140 * kMs, 1'010'000), 1'020'000);
  // 1 s behind (a stopped process): on from where the run stands.
  EXPECT_EQ(pacer.target(2'010'000, 120 * kMs, 2.0), 120 * kMs);
  EXPECT_EQ(pacer.target(2'020'000, 120 * kMs, 2.0), 140 * kMs);
  EXPECT_EQ(pacer.target(2'020'000, 120 * kMs, kUnthrottled), machine::kNever);
}

TEST(Session, SteppedOneRefreshAtATimeTheTraceIsTheWholeRuns) {
  Session session(scripted());
  Lines lines;
  session.add_recorder(&lines);
  session.set_paused(true);
  int steps = 0;
  while (!session.ended()) {
    session.step();
    session.advance_to(machine::kNever);
    ++steps;
  }
  EXPECT_GT(steps, 40'000);
  EXPECT_EQ(lines.lines, whole_run());
  EXPECT_EQ(session.exit_code(), 0);
}

TEST(Session, EverySeekShowsTheStretchAWholeRunShowsFromWhereItLands) {
  const struct {
    const char* name;
    void (*seek)(Session&);
  } seeks[] = {
      {"back 10 s", [](Session& s) { s.seek_by(-static_cast<std::int64_t>(Session::kSeekStep)); }},
      {"on 10 s", [](Session& s) { s.seek_by(static_cast<std::int64_t>(Session::kSeekStep)); }},
      {"to a time", [](Session& s) { s.seek_to(5 * kCyclesPerSecond + 12345); }},
      {"previous cycle", [](Session& s) { s.previous_cycle(); }},
      {"next cycle", [](Session& s) { s.next_cycle(); }},
      {"next landing", [](Session& s) { s.next_landing(); }},
      {"restart", [](Session& s) { s.restart(); }},
  };
  for (const auto& seek : seeks) {
    SCOPED_TRACE(seek.name);
    Session session(scripted());
    Lines lines;
    session.add_recorder(&lines);
    session.advance_to(20 * kCyclesPerSecond);
    const std::size_t before = lines.lines.size();
    const Cycles asked_at = session.now();
    seek.seek(session);
    ASSERT_TRUE(land(session));
    ASSERT_EQ(lines.landings, std::vector<SeekLanding>{SeekLanding::kTarget});
    const Cycles landed = lines.landed_at.front();
    while (session.advance_to(machine::kNever)) {
    }
    EXPECT_EQ(after_seek_marker(lines, before), whole_run_from(landed));
    // Session time went on from where the seek was asked for.
    EXPECT_EQ(session.session_time(landed), asked_at);
  }
}

TEST(Session, TheNextLandingAndCycleEndAtTheirEvents) {
  Session session(scripted());
  Lines lines;
  session.add_recorder(&lines);
  session.advance_to(3 * kCyclesPerSecond);
  session.next_landing();
  ASSERT_TRUE(land(session));
  // The first tone after 3 s came just before the landing refresh.
  std::uint64_t tone_us = 0;
  for (const std::string& line : whole_run()) {
    if (line.find("\"ev\":\"tone\"") != std::string::npos &&
        time_of(line) * machine::kCyclesPerMicrosecond > 3 * kCyclesPerSecond) {
      tone_us = time_of(line);
      break;
    }
  }
  const Cycles tone = tone_us * machine::kCyclesPerMicrosecond;
  EXPECT_GE(session.now(), tone);
  EXPECT_LT(session.now(), tone + machine::Display::refresh_time(2));
}

// The wedges of a seek with nothing left to reach: each lands at the end, with the report
// shown and the prompt answerable, in a few advances.
TEST(Session, ASeekWithNothingLeftToReachLandsAtTheEnd) {
  {
    SCOPED_TRACE("next landing at the key prompt");
    SessionConfig config = live();
    config.start_at = 712 * kCyclesPerSecond;
    Session session(config);
    Lines lines;
    session.add_recorder(&lines);
    ASSERT_TRUE(land(session));
    while (!session.awaiting_person()) ASSERT_TRUE(session.advance_to(session.now() + 1));
    session.next_landing();
    ASSERT_TRUE(land(session, 3));
    EXPECT_EQ(lines.landings.back(), SeekLanding::kAwaitingKey);
    EXPECT_FALSE(session.ended());
    // The prompt answers a key.
    EXPECT_TRUE(session.press_key({.character = 'a'}));
    for (int call = 0; call < 100 && session.advance_to(session.now() + kCyclesPerSecond);) {
      ++call;
    }
    EXPECT_TRUE(session.ended());
  }
  for (const bool keys_closed : {false, true}) {
    SCOPED_TRACE(keys_closed ? "--start-at 800 with a script" : "--start-at 800 at a console");
    SessionConfig config = keys_closed ? scripted() : live();
    config.start_at = 800 * kCyclesPerSecond;
    Session session(config);
    Lines lines;
    session.add_recorder(&lines);
    ASSERT_TRUE(land(session, 30));
    ASSERT_EQ(lines.landings.size(), 1u);
    if (keys_closed) {
      EXPECT_EQ(lines.landings[0], SeekLanding::kRunEnded);
      EXPECT_TRUE(session.ended());
      EXPECT_EQ(lines.lines.back(), whole_run().back());  // it still says how it ended
    } else {
      EXPECT_EQ(lines.landings[0], SeekLanding::kAwaitingKey);
      EXPECT_FALSE(session.ended());
      // The report the seek passed is shown once it lands.
      EXPECT_NE(lines.console.find("(ERR=5)"), std::string::npos);
    }
  }
}

TEST(Session, KeysReplayAfterASeekBackAndKeysAfterTheTargetAreForgotten) {
  Session session(live());
  session.advance_to(2 * kCyclesPerSecond);
  ASSERT_TRUE(session.press_key({.character = 'a'}));
  session.advance_to(4 * kCyclesPerSecond);
  ASSERT_TRUE(session.press_key({.character = 'b'}));
  session.seek_to(3 * kCyclesPerSecond);
  EXPECT_FALSE(session.press_key({.character = 'c'}));  // while seeking: a past being replayed
  ASSERT_TRUE(land(session));
  ASSERT_EQ(session.live_keys().size(), 1u);
  EXPECT_EQ(session.live_keys()[0].stroke.character, 'a');

  // A key exactly at the time sought back to is after it: the landing shows the moment
  // before the key, so the key is given up with the future.
  session.advance_to(5 * kCyclesPerSecond);
  const Cycles pressed_at = session.now();
  ASSERT_TRUE(session.press_key({.character = 'd'}));
  session.advance_to(6 * kCyclesPerSecond);
  session.seek_to(pressed_at);
  ASSERT_TRUE(land(session));
  ASSERT_EQ(session.live_keys().size(), 1u);
  EXPECT_EQ(session.live_keys()[0].stroke.character, 'a');
}

// The cycle shown (the window's title, the status line) counts a cycle from its first
// moment on, as where a seek to its start stands.
TEST(Session, TheCycleNumberCountsACycleFromItsFirstMoment) {
  struct CycleStarts final : Recorder {
    void on_run_event(machine::RunEvent event, const Moment& moment) override {
      if (event == machine::RunEvent::kCycle) starts.push_back(moment.now);
    }
    std::vector<Cycles> starts;
  } cycles;
  Session session(scripted());
  session.add_recorder(&cycles);
  session.advance_to(6 * kCyclesPerSecond);
  ASSERT_GE(cycles.starts.size(), 3u);
  EXPECT_EQ(session.cycle_number(), static_cast<int>(cycles.starts.size()));
  const Cycles third = cycles.starts[2];
  session.seek_to(third);  // while it runs, the session stands at its target
  EXPECT_EQ(session.cycle_number(), 3);
  session.seek_to(third + 1);
  EXPECT_EQ(session.cycle_number(), 3);
  session.seek_to(third - 1);
  EXPECT_EQ(session.cycle_number(), 2);
}

// "Back to this cycle's start" goes to the one before while within half a second of it.
TEST(Session, BackToTheCyclesStartGoesToTheOneBeforeWithinItsGrace) {
  std::vector<Cycles> starts;  // of cycles 1, 2, 3..., from the whole run
  for (const std::string& line : whole_run()) {
    if (line.find("\"ev\":\"cycle\"") != std::string::npos) {
      starts.push_back(time_of(line) * machine::kCyclesPerMicrosecond);
    }
  }
  ASSERT_GE(starts.size(), 3u);
  const Cycles third = starts[2];
  const Cycles refresh = machine::Display::refresh_time(1);
  const struct {
    const char* name;
    Cycles asked_at;  // at least this, at most one refresh later
    Cycles lands_near;
  } cases[] = {
      {"just after the start", third + refresh, starts[1]},
      {"just inside the grace", third + Session::kCycleBackGrace - 2 * refresh, starts[1]},
      {"at the grace's end", third + Session::kCycleBackGrace, third},
      {"well after the start", third + 2 * Session::kCycleBackGrace, third},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session session(scripted());
    Lines lines;
    session.add_recorder(&lines);
    session.advance_to(c.asked_at);
    ASSERT_GE(session.now(), c.asked_at);
    ASSERT_LT(session.now(), c.asked_at + refresh);
    session.previous_cycle();
    ASSERT_TRUE(land(session));
    ASSERT_EQ(lines.landed_at.size(), 1u);
    // The first refresh at or after that cycle's start.
    EXPECT_GE(lines.landed_at[0] + machine::kCyclesPerMicrosecond, c.lands_near);
    EXPECT_LT(lines.landed_at[0], c.lands_near + refresh);
  }
}

TEST(Session, PausedNothingRunsButAStepAndFastForwardHasATopSpeed) {
  Session session(live());
  session.advance_to(kCyclesPerSecond);
  EXPECT_EQ(perform(session, HostHotkey::kPause), "paused");
  const Cycles at = session.now();
  session.advance_to(at + 10 * kCyclesPerSecond);
  EXPECT_EQ(session.now(), at);
  perform(session, HostHotkey::kStep);
  session.advance_to(at + 10 * kCyclesPerSecond);
  EXPECT_GT(session.now(), at);
  EXPECT_LE(session.now(), at + machine::Display::refresh_time(1) + 1);
  EXPECT_EQ(perform(session, HostHotkey::kToggleMute), std::nullopt);  // the front end's own

  Session fast(SessionConfig{});
  perform(fast, HostHotkey::kFastForward);
  EXPECT_EQ(fast.pace(), kFastForwardSpeed);
  fast.set_fast_forward(false);
  EXPECT_EQ(fast.pace(), 1.0);
}

TEST(Session, DurationAndTheEndFlagEndTheRunAsSoonAsItMayEnd) {
  {
    SessionConfig config = scripted();
    config.end_at = machine::seconds_to_cycles(0.05);
    Session session(config);
    while (session.advance_to(machine::kNever)) {
    }
    // The start-up lets no end in before it is done (0.21 s), then the run ends at once.
    EXPECT_GE(session.now(), *config.end_at);
    EXPECT_LT(session.now(), machine::seconds_to_cycles(0.25));
    EXPECT_EQ(session.exit_code(), 0);
  }
  {
    volatile std::sig_atomic_t flag = 0;
    Session session(scripted());
    session.watch_end_flag(&flag);
    session.advance_to(machine::Display::refresh_time(1) + 10);
    flag = 1;
    while (session.advance_to(machine::kNever)) {
    }
    EXPECT_LT(session.now(), machine::seconds_to_cycles(0.25));
    EXPECT_EQ(session.exit_code(), 0);
  }
}

TEST(Session, TheSoundIsAsTheSpeedMakesItFromTheStart) {
  // Started at the speed, as drops --speed starts: what virtual time has passed lasts
  // 1 / speed as long. Slower than 1 each sample is held; at 4 the first landing's tone
  // (at 1.98 s) still sounds; at 64 it is above half the sample rate, and silent.
  for (const double speed : {0.5, 4.0, 64.0}) {
    SessionConfig config;
    config.keys_closed = true;
    config.machine.stdout_is_console = false;
    config.speed = speed;
    Session session(config);
    std::vector<std::int16_t> heard;
    for (machine::Cycles at = 0; at <= 3 * machine::kCyclesPerSecond;
         at += machine::kCyclesPerSecond / 10) {
      session.advance_to(at);
      const std::vector<std::int16_t>& sound = session.take_sound();
      heard.insert(heard.end(), sound.begin(), sound.end());
    }
    const double virtual_samples =
        static_cast<double>(BeeperRenderer::samples_before(session.shown_time()));
    EXPECT_NEAR(static_cast<double>(heard.size()), virtual_samples / speed, 2) << speed;
    const bool sounds = std::any_of(heard.begin(), heard.end(), [](auto s) { return s != 0; });
    EXPECT_EQ(sounds, speed < 64) << speed;
    if (speed < 1) {
      for (std::size_t i = 0; i + 1 < heard.size(); i += 2) ASSERT_EQ(heard[i], heard[i + 1]) << i;
    }
  }
}

}  // namespace
}  // namespace drops::session
