// SPDX-License-Identifier: MIT
// The picture a stop gives, kept up to date row by row, against the whole screen composed
// and converted afresh at the same stop.
#include "session/rgba_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "session/session.h"

namespace drops::session {
namespace {

std::vector<std::uint32_t> rgba_of(const machine::Frame& frame) {
  std::vector<std::uint32_t> rgba(frame.pixels.size());
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    const machine::Rgb colour = frame.palette[frame.pixels[i]];
    const std::uint8_t bytes[4] = {colour.r, colour.g, colour.b, 255};
    std::memcpy(&rgba[i], bytes, sizeof bytes);
  }
  return rgba;
}

// A recorder that takes the display's frame at every third refresh: the display then
// composes frames between the pictures the stops show.
class EveryThirdFrame final : public Recorder {
 public:
  bool wants_frame(const Moment& /*moment*/) override { return ++refreshes_ % 3 == 0; }

 private:
  int refreshes_ = 0;
};

void expect_every_stops_picture_as_shown(bool recording) {
  SCOPED_TRACE(recording ? "with a recorder taking frames" : "alone");
  SessionConfig config;
  config.machine.stdout_is_console = false;
  config.keys_closed = true;
  Session session(config);
  EveryThirdFrame recorder;
  if (recording) session.add_recorder(&recorder);
  RgbaPicture picture;
  machine::Frame frame;
  std::vector<std::uint32_t> before = picture.pixels();
  std::uint64_t changes = 0;
  int partial = 0;
  // The first falls, landings, splash rings and their clears, a stop every 31 ms.
  for (machine::Cycles until = 0; until < machine::seconds_to_cycles(5.0);
       until += machine::seconds_to_cycles(0.031)) {
    ASSERT_TRUE(session.advance_to(until));
    session.machine().display().compose(frame);
    ASSERT_EQ(session.frame().pixels, frame.pixels) << "at cycle " << session.now();
    const std::uint64_t earlier = picture.number();
    const bool updated = picture.update(session.frame(), session.picture_changes());
    ASSERT_EQ(picture.pixels(), rgba_of(frame)) << "at cycle " << session.now();
    // The changed rectangle is the tightest one around every pixel that differs.
    const PictureRect rect = picture.changed_since(earlier);
    PictureRect tight;
    int right = 0;
    int bottom = 0;
    for (int y = 0; y < machine::kScreenHeight; ++y) {
      for (int x = 0; x < machine::kScreenWidth; ++x) {
        const std::size_t i = std::size_t(y) * machine::kScreenWidth + x;
        if (before[i] == picture.pixels()[i]) continue;
        tight.x = bottom == 0 ? x : std::min(tight.x, x);
        tight.y = bottom == 0 ? y : tight.y;
        right = std::max(right, x + 1);
        bottom = y + 1;
      }
    }
    if (bottom != 0) tight = {tight.x, tight.y, right - tight.x, bottom - tight.y};
    if (changes != 0) {
      ASSERT_EQ(rect, tight) << "at cycle " << session.now();
    }
    EXPECT_EQ(updated, rect.width != 0);
    EXPECT_EQ(picture.changed_since(picture.number()), PictureRect{});
    partial += rect.width != 0 && rect.width * rect.height < 640 * 100;
    before = picture.pixels();
    EXPECT_GE(session.picture_changes(), changes);
    changes = session.picture_changes();
  }
  EXPECT_GT(changes, 50u);
  EXPECT_GT(partial, 50) << "most changes are a small part of the screen";
  EXPECT_EQ(picture.changed_since(picture.number() + 1), kWholePicture);
}

TEST(RgbaPicture, EveryStopsPictureIsTheWholeScreenAsShown) {
  for (const bool recording : {false, true}) expect_every_stops_picture_as_shown(recording);
}

// A seek back replays the run on a new machine: until it lands the picture is the one shown
// before it, then the one at its target.
TEST(RgbaPicture, ASeekBackShowsThePictureBeforeItUntilItLands) {
  SessionConfig config;
  config.machine.stdout_is_console = false;
  config.keys_closed = true;
  Session session(config);
  ASSERT_TRUE(session.advance_to(machine::seconds_to_cycles(200.0)));
  const std::vector<std::uint8_t> before = session.frame().pixels;
  const std::uint64_t changes = session.picture_changes();
  // Replayed in slices of a minute: the front end is given control between them.
  session.seek_to(machine::seconds_to_cycles(150.0));
  int slices = 0;
  for (; slices < 50 && session.seeking(); ++slices) {
    ASSERT_TRUE(session.advance_to(machine::kNever));
    if (!session.seeking()) break;
    ASSERT_EQ(session.picture_changes(), changes);
    ASSERT_EQ(session.frame().pixels, before);
  }
  ASSERT_FALSE(session.seeking());
  EXPECT_GE(slices, 2);
  machine::Frame frame;
  session.machine().display().compose(frame);
  EXPECT_EQ(session.frame().pixels, frame.pixels);
  EXPECT_GT(session.picture_changes(), changes);
  EXPECT_NE(frame.pixels, before);
}

}  // namespace
}  // namespace drops::session
