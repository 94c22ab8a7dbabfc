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

TEST(RgbaPicture, EveryStopsPictureIsTheWholeScreenAsShown) {
  SessionConfig config;
  config.machine.stdout_is_console = false;
  config.keys_closed = true;
  Session session(config);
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

}  // namespace
}  // namespace drops::session
