// SPDX-License-Identifier: MIT
// Going back in a run: one refresh back and a held rewind show exactly the pictures a
// straight run shows at those refreshes (the frame golden's hashes), and let go, the run
// goes on as the straight run does from there.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "session/hotkeys.h"
#include "session/session.h"
#include "session/session_test_support.h"
#include "session/trace_format.h"

namespace drops::session {
namespace {

using machine::Cycles;
using machine::kCyclesPerSecond;
using testing::scripted;
using testing::whole_run_from;

struct GoldenFrame {
  Cycles time = 0;
  std::uint32_t hash = 0;
};

// The straight run's refreshes, by number (the frame golden's "frame N TIME HASH" lines).
const std::vector<GoldenFrame>& golden_frames() {
  static const std::vector<GoldenFrame> frames = [] {
    std::ifstream file(std::string(DROPS_EXPECTED_DIR) + "/full_run.frames.txt");
    std::vector<GoldenFrame> read(1);
    for (std::string line; std::getline(file, line);) {
      if (line.rfind("frame ", 0) != 0) continue;
      std::istringstream fields(line.substr(6));
      std::uint64_t number = 0;
      GoldenFrame frame;
      std::string hash;
      fields >> number >> frame.time >> hash;
      frame.hash = static_cast<std::uint32_t>(std::stoul(hash, nullptr, 16));
      if (number != read.size()) return std::vector<GoldenFrame>{};
      read.push_back(frame);
    }
    return read;
  }();
  return frames;
}

// The frame golden's hash of a picture: CRC-32 of its pixels, then its palette.
std::uint32_t picture_hash(const machine::Frame& frame) {
  uLong crc = crc32(0, frame.pixels.data(), static_cast<uInt>(frame.pixels.size()));
  crc = crc32(crc, reinterpret_cast<const Bytef*>(frame.palette.data()), sizeof frame.palette);
  return static_cast<std::uint32_t>(crc);
}

class TraceLines final : public Recorder {
 public:
  bool wants_trace() const override { return true; }
  void on_trace(const machine::TraceEvent& event) override {
    std::string line;
    append_trace_line(line, event);
    lines.push_back(line);
  }
  void on_seek_landed(SeekLanding /*how*/, const Moment& moment,
                      const machine::BeeperChange& /*beeper*/) override {
    landed_at.push_back(moment.now);
  }
  std::vector<std::string> lines;
  std::vector<Cycles> landed_at;
};

bool land(Session& session) {
  for (int call = 0; call < 50 && session.seeking(); ++call) session.advance_to(machine::kNever);
  return !session.seeking();
}

// The picture shown is the straight run's at the refresh the session names.
::testing::AssertionResult shows_the_straight_runs_picture(const Session& session) {
  const std::vector<GoldenFrame>& golden = golden_frames();
  const std::uint64_t refresh = session.frame_number();
  if (refresh == 0 || refresh >= golden.size()) {
    return ::testing::AssertionFailure() << "refresh " << refresh << " is not in the golden";
  }
  if (picture_hash(session.frame()) != golden[refresh].hash) {
    return ::testing::AssertionFailure() << "the picture of refresh " << refresh << " differs";
  }
  return ::testing::AssertionSuccess();
}

TEST(Rewind, OneRefreshBackFromTwentyPointsShowsTheStraightRunsPictureThere) {
  ASSERT_GT(golden_frames().size(), 40'000u);
  std::mt19937 random(31);
  std::uniform_int_distribution<Cycles> anywhere(kCyclesPerSecond / 2, 712 * kCyclesPerSecond);
  std::vector<Cycles> points(20);
  for (Cycles& point : points) point = anywhere(random);
  std::sort(points.begin(), points.end());
  Session session(scripted());
  for (const Cycles point : points) {
    SCOPED_TRACE(point);
    session.set_paused(false);
    ASSERT_TRUE(session.advance_to(point));
    const std::uint64_t refresh = session.frame_number();
    EXPECT_TRUE(shows_the_straight_runs_picture(session));
    EXPECT_EQ(perform(session, HostHotkey::kStepBack), "paused");  // running: it pauses first
    EXPECT_EQ(perform(session, HostHotkey::kStepBack), "one refresh back");
    ASSERT_TRUE(land(session));
    EXPECT_EQ(session.frame_number(), refresh - 1);
    EXPECT_EQ(session.now(), golden_frames()[refresh - 1].time);
    EXPECT_TRUE(shows_the_straight_runs_picture(session));
    EXPECT_TRUE(session.paused());
  }
}

TEST(Rewind, HeldFiveSecondsFrom700ShowsOnlyExactPicturesThenTheRunGoesOnAsTheGolden) {
  Session session(scripted());
  TraceLines trace;
  session.add_recorder(&trace);
  ASSERT_TRUE(session.advance_to(700 * kCyclesPerSecond));
  const std::size_t before = trace.lines.size();
  perform(session, HostHotkey::kRewind);
  ASSERT_TRUE(session.rewinding());
  // Five seconds of a front end's loop, a display refresh of wall time apart.
  std::int64_t wall_us = 1'000'000'000;
  std::uint64_t shown = session.picture_changes();
  std::uint64_t last_refresh = session.frame_number();
  int pictures = 0;
  for (; wall_us <= 1'005'000'000; wall_us += 16'667) {
    EXPECT_EQ(session.paced_target(wall_us), machine::kNever);
    session.advance_to(machine::kNever);
    EXPECT_TRUE(session.rewinding());
    if (session.picture_changes() == shown) continue;
    shown = session.picture_changes();
    ++pictures;
    ASSERT_TRUE(shows_the_straight_runs_picture(session)) << "at wall " << wall_us;
    EXPECT_LT(session.frame_number(), last_refresh);
    last_refresh = session.frame_number();
    EXPECT_EQ(session.position(), golden_frames()[last_refresh].time);
    EXPECT_TRUE(session.take_sound().empty());  // silent
  }
  EXPECT_GE(pictures, 5 * 30);
  // 1 + 2 + 4 + 8 + 16 seconds back, to the refresh.
  const Cycles went_back = 700 * kCyclesPerSecond - session.position();
  EXPECT_NEAR(static_cast<double>(went_back) / kCyclesPerSecond, 31.0, 0.1);
  EXPECT_EQ(trace.lines.size(), before);  // nothing traced while rewinding

  session.set_rewinding(false);
  ASSERT_TRUE(land(session));
  ASSERT_EQ(trace.landed_at.size(), 1u);
  EXPECT_EQ(session.frame_number(), last_refresh);
  EXPECT_TRUE(shows_the_straight_runs_picture(session));
  while (session.advance_to(machine::kNever)) {
  }
  const std::vector<std::string> after(trace.lines.begin() + static_cast<std::ptrdiff_t>(before),
                                       trace.lines.end());
  EXPECT_EQ(after, whole_run_from(trace.landed_at[0]));
}

TEST(Rewind, StopsAtTheFirstPictureAndKeepsOnlyTheKeysBeforeWhereItIsLetGo) {
  SessionConfig config = scripted();
  config.keys_closed = false;
  Session session(config);
  session.advance_to(kCyclesPerSecond);
  ASSERT_TRUE(session.press_key({.character = 'a'}));
  session.advance_to(2 * kCyclesPerSecond);
  ASSERT_TRUE(session.press_key({.character = 'b'}));
  session.advance_to(2 * kCyclesPerSecond + 1);
  session.set_rewinding(true);
  for (std::int64_t wall_us = 0; wall_us <= 700'000; wall_us += 16'667) {
    session.paced_target(wall_us);
    session.advance_to(machine::kNever);
  }
  // 0.7 s back from 2 s: between the keys.
  EXPECT_FALSE(session.press_key({.character = 'c'}));  // a past being shown
  session.set_rewinding(false);
  ASSERT_TRUE(land(session));
  ASSERT_EQ(session.live_keys().size(), 1u);
  EXPECT_EQ(session.live_keys()[0].stroke.character, 'a');

  // Held long enough to reach the start, it stays at the first picture.
  session.set_rewinding(true);
  for (std::int64_t wall_us = 0; wall_us <= 3'000'000; wall_us += 16'667) {
    session.paced_target(wall_us);
    session.advance_to(machine::kNever);
  }
  EXPECT_EQ(session.frame_number(), 1u);
  session.set_rewinding(false);
  ASSERT_TRUE(land(session));
  EXPECT_TRUE(session.live_keys().empty());
  EXPECT_EQ(session.frame_number(), 1u);
}

}  // namespace
}  // namespace drops::session
