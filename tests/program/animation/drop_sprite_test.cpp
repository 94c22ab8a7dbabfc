// SPDX-License-Identifier: MIT
// The drop sprite: the calls in order, the two captured blocks, and the picture of the
// drop compared with tests/expected/drop.png (DROPS_UPDATE_EXPECTED=1 writes it anew).
#include "program/animation/drop_sprite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/outputs/png.h"
#include "program/screen/image_block.h"
#include "program/screen/screen_test_support.h"

namespace drops::animation {
namespace {

using screen::ImageArray;
using screen::testing::block_pixel;
using screen::testing::describe;

constexpr int kWidth = 15;
constexpr int kHeight = 33;

class DropSprite : public screen::testing::PlaneTest {
 protected:
  DropSprite() { build_drop_sprite(plane(), drop_image_, blank_image_); }
  void put(int x, int y, const ImageArray& image, std::int16_t action) {
    plane().set_point(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    screen::put_block(plane(), image, 0, action);
  }
  ImageArray drop_image_;
  ImageArray blank_image_;
};

TEST_F(DropSprite, CallsInOrder) {
  std::vector<std::string> drawing;
  int reads_before_box = 0, reads_after_box = 0;
  bool box_seen = false;
  for (const auto& call : log().calls()) {
    if (std::holds_alternative<machine::BlockReadCall>(call)) {
      ++(box_seen ? reads_after_box : reads_before_box);
      continue;
    }
    drawing.push_back(describe(call));
    if (std::holds_alternative<machine::LineCall>(call) &&
        std::get<machine::LineCall>(call).type == 2) {
      box_seen = true;
    }
  }
  EXPECT_EQ(drawing, (std::vector<std::string>{
                         "A8h 320 30 r7 7 c3 f05 313 30 327 30",
                         "A7h 313 30 320 9 c3 t0 s1 FFFF",
                         "A7h 320 9 327 30 c3 t0 s1 FFFF",
                         "A9h 320 30 c3 b3 1600 0600",
                         "A8h 320 30 r4 4 c7 f05 321 34 324 30",
                         "A8h 320 30 r5 5 c7 f05 321 35 325 30",
                         "A7h 313 5 327 37 c0 t2 s0 FFFF",
                     }));
  EXPECT_EQ(reads_before_box, kHeight);
  EXPECT_EQ(reads_after_box, kHeight);
  EXPECT_EQ(plane().last_point(), (screen::Point{327, 37}));
}

TEST_F(DropSprite, BlocksAre15By33AndTheRestOfTheArraysStaysZero) {
  for (const ImageArray* image : {&drop_image_, &blank_image_}) {
    EXPECT_EQ(image->words[0], kWidth);
    EXPECT_EQ(image->words[1], kHeight);
    for (int word = 134; word < ImageArray::kWords; ++word) ASSERT_EQ(image->words[word], 0);
  }
  for (int word = 2; word < 134; ++word) ASSERT_EQ(blank_image_.words[word], 0) << word;
  // The box is blank again on the plane.
  EXPECT_EQ(lit_pixel_count(), 0);
}

TEST_F(DropSprite, ShapeOfTheDrop) {
  auto at = [&](int x, int y) { return block_pixel(drop_image_, x - 313, y - 5); };
  for (int y = 5; y <= 8; ++y) {
    for (int x = 313; x <= 327; ++x) EXPECT_EQ(at(x, y), 0) << x << "," << y;
  }
  for (const auto& [x, y] :
       {std::pair{320, 9}, {313, 30}, {327, 30}, {320, 37}, {320, 30}, {320, 20}}) {
    EXPECT_EQ(at(x, y), 3) << x << "," << y;
  }
  for (const auto& [x, y] :
       {std::pair{313, 9}, {327, 9}, {313, 20}, {327, 20}, {313, 37}, {327, 37}}) {
    EXPECT_EQ(at(x, y), 0) << "corner " << x << "," << y;
  }
  int highlights = 0;
  for (int y = 5; y <= 37; ++y) {
    for (int x = 313; x <= 327; ++x) {
      const int colour = at(x, y);
      ASSERT_TRUE(colour == 0 || colour == 3 || colour == 7) << x << "," << y;
      if (colour != 7) continue;
      ++highlights;
      EXPECT_GT(x, 320) << "highlights lie at the lower right";
      EXPECT_GE(y, 30);
      // Wholly inside the body: all eight neighbours are drop pixels.
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) EXPECT_NE(at(x + dx, y + dy), 0) << x << "," << y;
      }
    }
  }
  EXPECT_GT(highlights, 4);
  // Each row of the drop is one run of drop pixels: the fill left no hole.
  for (int y = 9; y <= 37; ++y) {
    int first = -1, last = -1;
    for (int x = 313; x <= 327; ++x) {
      if (at(x, y) != 0) {
        if (first < 0) first = x;
        last = x;
      }
    }
    ASSERT_GE(first, 0) << y;
    for (int x = first; x <= last; ++x) EXPECT_NE(at(x, y), 0) << x << "," << y;
  }
}

TEST_F(DropSprite, BlankErasesTheDropAndAnythingElseInItsBox) {
  put(100, 100, drop_image_, 3);
  ASSERT_EQ(pixel(107, 125), 3);
  set_pixel(100, 100, 5);  // something else in the rectangle
  set_pixel(99, 100, 5);   // and beside it
  put(100, 100, blank_image_, 3);
  for (int y = 100; y < 100 + kHeight; ++y) {
    for (int x = 100; x < 100 + kWidth; ++x) ASSERT_EQ(pixel(x, y), 0) << x << "," << y;
  }
  EXPECT_EQ(pixel(99, 100), 5);

  put(200, 200, drop_image_, 3);
  put(200, 200, blank_image_, 4);  // XOR with colour 0 changes nothing
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_EQ(pixel(200 + x, 200 + y), block_pixel(drop_image_, x, y)) << x << "," << y;
    }
  }
}

// The drop as the display shows it (colour 0 black, 3 magenta, 7 white), 8 times larger.
TEST_F(DropSprite, PictureMatchesTheExpectedPng) {
  constexpr int kScale = 8;
  put(0, 0, drop_image_, 3);
  host::IndexedImage image{kWidth * kScale, kHeight * kScale, {}, {}};
  for (int n = 0; n < 16; ++n) {
    const std::uint16_t code = machine().graphics().palette_code(n);
    image.palette.push_back({static_cast<std::uint8_t>((code >> 8 & 15) * 17),
                             static_cast<std::uint8_t>((code >> 4 & 15) * 17),
                             static_cast<std::uint8_t>((code & 15) * 17)});
  }
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) image.pixels.push_back(pixel(x / kScale, y / kScale));
  }
  ASSERT_EQ(image.palette[3], (machine::Rgb{255, 0, 255}));

  const std::string expected_path = std::string(DROPS_EXPECTED_DIR) + "/drop.png";
  std::string error;
  if (const char* update = std::getenv("DROPS_UPDATE_EXPECTED"); update && *update == '1') {
    ASSERT_TRUE(host::write_png(expected_path, image, error)) << error;
  }
  int width = 0, height = 0;
  std::vector<machine::Rgb> expected;
  ASSERT_TRUE(host::read_png_rgb(expected_path, width, height, expected, error))
      << error << " (DROPS_UPDATE_EXPECTED=1 writes it)";
  ASSERT_EQ(width, image.width);
  ASSERT_EQ(height, image.height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      ASSERT_EQ(expected[y * width + x], image.palette[image.pixels[y * width + x]])
          << "pixel " << x / kScale << "," << y / kScale << " of the drop";
    }
  }
}

}  // namespace
}  // namespace drops::animation
