// SPDX-License-Identifier: MIT
#include "host/outputs/png.h"

#include <gtest/gtest.h>

#include "host/scratch_folder.h"

namespace drops::host {
namespace {

using testing::ScratchFolder;

TEST(Png, FrameRoundTripsThroughTheFile) {
  ScratchFolder scratch;
  machine::Frame frame;
  frame.palette[0] = {0, 0, 0};
  frame.palette[3] = {255, 0, 255};
  frame.palette[machine::kTextColourBase + 7] = {255, 255, 255};
  frame.pixels[0] = 3;
  frame.pixels[639] = machine::kTextColourBase + 7;
  frame.pixels[399 * 640 + 5] = 3;

  std::string error;
  const std::string path = scratch.file("frame.png");
  ASSERT_TRUE(write_png(path, frame_image(frame), error)) << error;

  int width = 0, height = 0;
  std::vector<machine::Rgb> pixels;
  ASSERT_TRUE(read_png_rgb(path, width, height, pixels, error)) << error;
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 400);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(pixels[y * 640 + x], frame.rgb(x, y)) << x << "," << y;
    }
  }
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{"frame.png"});
}

TEST(Png, RefusedPicturesLeaveNothing) {
  ScratchFolder scratch;
  IndexedImage bad_index{2, 1, {0, 5}, {{0, 0, 0}, {1, 1, 1}}};
  IndexedImage wrong_size{2, 2, {0, 1}, {{0, 0, 0}, {1, 1, 1}}};
  std::string error;
  EXPECT_FALSE(write_png(scratch.file("a.png"), bad_index, error));
  EXPECT_NE(error.find("palette"), std::string::npos) << error;
  EXPECT_FALSE(write_png(scratch.file("b.png"), wrong_size, error));
  EXPECT_FALSE(write_png(scratch.file("missing/c.png"), IndexedImage{1, 1, {0}, {{}}}, error));
  EXPECT_TRUE(scratch.entries().empty());
}

TEST(Png, ReadingSaysWhatIsWrong) {
  ScratchFolder scratch;
  int width = 0, height = 0;
  std::vector<machine::Rgb> pixels;
  std::string error;
  EXPECT_FALSE(read_png_rgb(scratch.file("none.png"), width, height, pixels, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace drops::host
