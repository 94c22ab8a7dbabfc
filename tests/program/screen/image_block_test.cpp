// SPDX-License-Identifier: MIT
// get_block and put_block: sizes, bounds, errors that leave everything untouched, the
// action codes, and the one row buffer.
#include "program/screen/image_block.h"

#include <gtest/gtest.h>

#include "program/numeric/runtime_error.h"
#include "screen_test_support.h"

namespace drops::screen {
namespace {

using testing::error_of;

using testing::block_pixel;

constexpr std::uint16_t kSentinel = 0xA55A;

ImageArray sentinel_array() {
  ImageArray array;
  array.words.fill(kSentinel);
  return array;
}

class ImageBlocks : public testing::PlaneTest {
 protected:
  void capture(Point a, Point b, ImageArray& array, int element = 0) {
    plane().set_point(a.x, a.y);
    plane().set_second_point(b.x, b.y);
    get_block(plane(), array, element);
  }
  void put(int x, int y, const ImageArray& array, std::int16_t action = 3, int element = 0) {
    plane().set_point(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    put_block(plane(), array, element, action);
  }
  // A 15 x 33 block with every colour somewhere in it.
  ImageArray patterned_block() {
    for (int y = 0; y < 33; ++y) {
      for (int x = 0; x < 15; ++x)
        set_pixel(313 + x, 5 + y, static_cast<std::uint8_t>((x + y) % 16));
    }
    ImageArray array;
    capture({313, 5}, {327, 37}, array);
    return array;
  }
};

TEST_F(ImageBlocks, SizesHeadersAndUntouchedWords) {
  struct Case {
    Point a, b;
    int width, height, bytes;
  };
  const Case cases[] = {
      {{313, 5}, {327, 37}, 15, 33, 268}, {{327, 37}, {313, 5}, 15, 33, 268},
      {{100, 100}, {100, 100}, 1, 1, 8},  {{0, 0}, {639, 0}, 640, 1, 324},
      {{0, 0}, {7, 498}, 8, 499, 2000},
  };
  for (const Case& c : cases) {
    ImageArray array = sentinel_array();
    capture(c.a, c.b, array);
    EXPECT_EQ(array.words[0], c.width);
    EXPECT_EQ(array.words[1], c.height);
    EXPECT_EQ(image_block_bytes(c.width, c.height), c.bytes);
    for (int i = c.bytes; i < ImageArray::kBytes; i += 2) {
      ASSERT_EQ(array.words[i / 2], kSentinel) << "word " << i / 2;
    }
    EXPECT_EQ(plane().last_point(), c.b);
  }
}

TEST_F(ImageBlocks, CornersInEitherOrderCaptureTheSameBlock) {
  for (int x = 313; x <= 327; ++x) set_pixel(x, 5 + (x - 313) * 2, 3);
  set_pixel(327, 37, 7);
  ImageArray forward, backward, crosswise;
  capture({313, 5}, {327, 37}, forward);
  capture({327, 37}, {313, 5}, backward);
  capture({313, 37}, {327, 5}, crosswise);
  EXPECT_EQ(forward.words, backward.words);
  EXPECT_EQ(forward.words, crosswise.words);
  EXPECT_EQ(block_pixel(forward, 14, 32), 7);
  EXPECT_EQ(block_pixel(forward, 1, 2), 3);
}

TEST_F(ImageBlocks, CaptureErrorsLeaveTheArrayAsItWas) {
  struct Case {
    Point a, b;
    int element;
    int error;
  };
  const Case cases[] = {
      {{0, 0}, {7, 499}, 0, 5},   // 2004 bytes
      {{0, 0}, {639, 6}, 0, 5},   // 2244 bytes
      {{0, 0}, {7, 498}, 2, 5},   // 2000 bytes into 1998
      {{0, 0}, {0, 0}, 1001, 5},  // no room at all
      {{0, 0}, {0, 0}, -1, 9},   {{0, 0}, {0, 0}, 1002, 9}, {{-32768, 0}, {32767, 0}, 0, 5},
  };
  for (const Case& c : cases) {
    ImageArray array = sentinel_array();
    log().clear();
    EXPECT_EQ(error_of([&] { capture(c.a, c.b, array, c.element); }), c.error)
        << "element " << c.element;
    EXPECT_EQ(array.words, sentinel_array().words);
    EXPECT_TRUE(log().lines().empty());
  }
  ImageArray array = sentinel_array();
  capture({0, 0}, {7, 498}, array, 1);  // 2000 bytes fit from element 1
  EXPECT_EQ(array.words[0], kSentinel);
  EXPECT_EQ(array.words[1], 8);
}

TEST_F(ImageBlocks, OneRowCallPerRowThroughOneBufferAfterTheHookVector) {
  ImageArray array;
  capture({313, 5}, {327, 37}, array);
  const auto reads = log().of_type<machine::BlockReadCall>();
  ASSERT_EQ(reads.size(), 33u);
  ASSERT_EQ(log().calls().size(), 33u);
  for (int row = 0; row < 33; ++row) {
    EXPECT_EQ(testing::describe(reads[row]),
              fmt::format("ABh 313 {0} 327 {0} 1800:0400 324", 5 + row));
    EXPECT_EQ(reads[row].buffer.data(), plane().block_row_buffer().data());
    EXPECT_EQ(reads[row].buffer.size(), 324u);
    EXPECT_EQ(log().hook_vectors()[row], kReturnAtOnceHandler);
  }

  machine().interrupts().set_vector(kBiosHookVector, {0x1234, 0x5678});
  log().clear();
  put(100, 200, array, 3);
  const auto writes = log().of_type<machine::BlockWriteCall>();
  ASSERT_EQ(writes.size(), 33u);
  ASSERT_EQ(log().calls().size(), 33u);
  for (int row = 0; row < 33; ++row) {
    EXPECT_EQ(testing::describe(writes[row]),
              fmt::format("ACh 100 {} 1800:0400 324 m0 0 0 0", 200 + row));
    EXPECT_EQ(writes[row].buffer.data(), plane().block_row_buffer().data());
    EXPECT_EQ(log().hook_vectors()[row], kReturnAtOnceHandler);
  }
}

TEST_F(ImageBlocks, RoundTripKeepsEveryColour) {
  const ImageArray array = patterned_block();
  put(400, 300, array);
  for (int y = 0; y < 33; ++y) {
    for (int x = 0; x < 15; ++x) {
      ASSERT_EQ(pixel(400 + x, 300 + y), (x + y) % 16) << x << "," << y;
      ASSERT_EQ(block_pixel(array, x, y), (x + y) % 16);
    }
  }
  EXPECT_EQ(pixel(399, 300), 0);
  EXPECT_EQ(pixel(415, 300), 0);
  EXPECT_EQ(pixel(400, 333), 0);
  // Bits beyond the width are 0 in the last byte of each segment.
  for (int row = 0; row < 33; ++row) {
    for (int k = 0; k < 4; ++k) ASSERT_EQ(array.byte(4 + row * 8 + k * 2 + 1) & 1, 0);
  }
}

TEST_F(ImageBlocks, ActionCodesSelectTheDrawingMode) {
  struct Case {
    std::int16_t action;
    int mode;
    int result;  // block colour 5 over screen colour 3
  };
  const Case cases[] = {{0, 2, 5 | 3}, {1, 3, 5 & 3}, {2, 1, ~5 & 15}, {3, 0, 5},
                        {4, 4, 5 ^ 3}, {5, 0, 5},     {-1, 0, 5},      {255, 0, 5}};
  set_pixel(0, 0, 5);
  ImageArray dot;
  capture({0, 0}, {0, 0}, dot);
  for (const Case& c : cases) {
    set_pixel(50, 60, 3);
    log().clear();
    put(50, 60, dot, c.action);
    const auto writes = log().of_type<machine::BlockWriteCall>();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].drawing_mode, c.mode) << "action " << c.action;
    EXPECT_EQ(pixel(50, 60), c.result) << "action " << c.action;
    EXPECT_EQ(pixel(51, 60), 0);
  }
}

TEST_F(ImageBlocks, PutBoundsAgainstTheViewport) {
  const ImageArray array = patterned_block();
  struct Case {
    int x, y;
    int error;
  };
  const Case cases[] = {{625, 0, 0},
                        {626, 0, 5},
                        {320, 367, 0},
                        {320, 368, 5},
                        {0, 0, 0},
                        {-1, 0, 5},
                        {0, -1, 5},
                        {-32768, 0, 5},
                        {32767, 0, 5},
                        {625, 367, 0},
                        {65535 - 14 + 1, 0, 5}};
  for (const Case& c : cases) {
    log().clear();
    EXPECT_EQ(error_of([&] { put(c.x, c.y, array); }), c.error) << c.x << "," << c.y;
    EXPECT_EQ(log().calls().size(), c.error ? 0u : 33u);
  }

  plane().set_viewport({100, 100, 199, 199, 0, 0});
  EXPECT_EQ(error_of([&] { put(185, 100, array); }), 0);
  EXPECT_EQ(error_of([&] { put(186, 100, array); }), 5);
  EXPECT_EQ(error_of([&] { put(185, 167, array); }), 0);
  EXPECT_EQ(error_of([&] { put(185, 168, array); }), 5);
  EXPECT_EQ(error_of([&] { put(10, 10, array); }), 5);  // bottom-right corner above the view
}

TEST_F(ImageBlocks, SinglePositionsRoundToEven) {
  const ImageArray array = patterned_block();
  const std::pair<float, int> cases[] = {{310.5f, 310}, {311.5f, 312}, {0.5f, 0}, {624.5f, 624}};
  for (const auto& [x, expected] : cases) {
    log().clear();
    plane().set_point_single(Single::from_float(x), Single::from_float(30.0f));
    put_block(plane(), array, 0, 3);
    const auto writes = log().of_type<machine::BlockWriteCall>();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0].x, expected) << x;
    EXPECT_EQ(plane().last_point(), (Point{static_cast<std::int16_t>(expected), 30}));
  }
  plane().set_point_single(Single::from_float(625.5f), Single::from_float(0.0f));  // 626
  EXPECT_EQ(error_of([&] { put_block(plane(), array, 0, 3); }), 5);
  plane().set_point_single(Single::from_float(3.0e9f), Single::from_float(0.0f));
  EXPECT_EQ(error_of([&] { put_block(plane(), array, 0, 3); }), 6);
}

TEST_F(ImageBlocks, PutRefusesBlocksItCannotReadWhole) {
  ImageArray never_captured;
  ImageArray zero_height;
  zero_height.words[0] = 15;
  ImageArray zero_width;
  zero_width.words[1] = 33;
  ImageArray too_many_rows;  // 640 x 7 at (0, 0) lies on the plane but needs 2244 bytes
  too_many_rows.words[0] = 640;
  too_many_rows.words[1] = 7;
  ImageArray late_header;  // 15 x 33 from element 900: 268 bytes into 202
  late_header.words[900] = 15;
  late_header.words[901] = 33;
  struct Case {
    const char* name;
    const ImageArray* array;
    int element;
    int error;
  };
  const Case cases[] = {
      {"never captured", &never_captured, 0, 5},
      {"height 0", &zero_height, 0, 5},
      {"width 0", &zero_width, 0, 5},
      {"too many rows", &too_many_rows, 0, 5},
      {"late header", &late_header, 900, 5},
      {"header past the end", &never_captured, 1000, 5},
      {"element 1001", &never_captured, 1001, 5},
      {"element -1", &never_captured, -1, 9},
      {"element 1002", &never_captured, 1002, 9},
  };
  for (const Case& c : cases) {
    log().clear();
    EXPECT_EQ(error_of([&] { put(0, 0, *c.array, 3, c.element); }), c.error) << c.name;
    EXPECT_TRUE(log().lines().empty()) << c.name;
  }
  EXPECT_EQ(lit_pixel_count(), 0);
}

TEST_F(ImageBlocks, PixelsOffThePlaneAreCapturedAsColourZero) {
  set_pixel(0, 0, 7);
  set_pixel(639, 0, 3);
  set_pixel(639, 399, 5);
  ImageArray wide;
  capture({0, 0}, {999, 0}, wide);  // 1000 pixels: the part beyond x 639 reads no plane
  EXPECT_EQ(log().of_type<machine::BlockReadCall>().size(), 1u);
  EXPECT_EQ(block_pixel(wide, 0, 0), 7);
  EXPECT_EQ(block_pixel(wide, 639, 0), 3);
  for (int x = 640; x < 1000; ++x) ASSERT_EQ(block_pixel(wide, x, 0), 0) << x;

  ImageArray corner;
  log().clear();
  capture({630, 395}, {649, 404}, corner);
  EXPECT_EQ(log().of_type<machine::BlockReadCall>().size(), 5u);  // rows 395 to 399
  EXPECT_EQ(block_pixel(corner, 9, 4), 5);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      if (x != 9 || y != 4) {
        ASSERT_EQ(block_pixel(corner, x, y), 0) << x << "," << y;
      }
    }
  }
}

class ImageBlocksOnEightColours : public testing::PlaneTest {
 protected:
  ImageBlocksOnEightColours() : PlaneTest(false) {}
};

TEST_F(ImageBlocksOnEightColours, FourthSegmentIsZeroWhateverTheBufferHeld) {
  for (int x = 0; x < 16; ++x) set_pixel(x, 0, 7);
  auto buffer = plane().block_row_buffer();
  std::fill(buffer.begin(), buffer.end(), 0xFF);
  ImageArray array;
  plane().set_point(0, 0);
  plane().set_second_point(15, 1);
  get_block(plane(), array, 0);
  for (int row = 0; row < 2; ++row) {
    for (int k = 0; k < 4; ++k) {
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(array.byte(4 + row * 8 + k * 2 + i), k < 3 && row == 0 ? 0xFF : 0)
            << "row " << row << " segment " << k;
      }
    }
  }
}

}  // namespace
}  // namespace drops::screen
