// SPDX-License-Identifier: MIT
// Where the picture sits in windows of various sizes, and the window's starting scale.
#include "host/window/window_layout.h"

#include <gtest/gtest.h>

namespace drops::host {
namespace {

TEST(WindowLayout, PictureIsTheLargestWholeMultipleCentred) {
  struct Case {
    int width, height;
    PictureRect picture;
  };
  const Case cases[] = {
      {640, 400, {0, 0, 640, 400}},
      {1280, 800, {0, 0, 1280, 800}},
      {1279, 800, {319, 200, 640, 400}},  // one pixel short of 2x: 1x, centred
      {1920, 1080, {320, 140, 1280, 800}},
      {1000, 1000, {180, 300, 640, 400}},  // letterboxed top and bottom
      {2000, 810, {360, 5, 1280, 800}},    // pillarboxed left and right
      {641, 401, {0, 0, 640, 400}},        // odd slack rounds to the left and top
      {320, 400, {-160, 0, 640, 400}},     // smaller than the picture: 1x, cropped, centred
      {640, 200, {0, -100, 640, 400}},
      {321, 399, {-160, -1, 640, 400}},  // an odd pixel cut off the left and top
      {0, 400, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(picture_rect(c.width, c.height), c.picture) << c.width << " x " << c.height;
  }
}

TEST(WindowLayout, StartingScaleFitsTheUsableDesktop) {
  EXPECT_EQ(largest_scale(1920, 1050), 2);
  EXPECT_EQ(largest_scale(2560, 1400), 3);
  EXPECT_EQ(largest_scale(3840, 2100), 5);
  EXPECT_EQ(largest_scale(1280, 799), 1);
  EXPECT_EQ(largest_scale(1024, 700), 1);
  EXPECT_EQ(largest_scale(600, 300), 1);  // a desktop smaller than the picture still gets 1
}

}  // namespace
}  // namespace drops::host
