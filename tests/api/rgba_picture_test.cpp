// The picture a stop gives, kept up to date row by row, against the whole screen composed
// and converted afresh at the same stop.
#include "api/rgba_picture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "api/session.h"

namespace drops::api {
namespace {

std::vector<std::uint32_t> rgba_of(const platform::Frame& frame) {
  std::vector<std::uint32_t> rgba(frame.pixels.size());
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    const platform::Rgb colour = frame.palette[frame.pixels[i]];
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
  platform::Frame frame;
  std::uint64_t changes = 0;
  // The first falls, landings, splash rings and their clears, a stop every 31 ms.
  for (platform::Cycles until = 0; until < platform::seconds_to_cycles(5.0);
       until += platform::seconds_to_cycles(0.031)) {
    ASSERT_TRUE(session.advance_to(until));
    session.machine().display().compose(frame);
    ASSERT_EQ(session.frame().pixels, frame.pixels) << "at cycle " << session.now();
    picture.update(session.frame());
    ASSERT_EQ(picture.pixels(), rgba_of(frame)) << "at cycle " << session.now();
    EXPECT_GE(session.picture_changes(), changes);
    changes = session.picture_changes();
  }
  EXPECT_GT(changes, 50u);
}

}  // namespace
}  // namespace drops::api
