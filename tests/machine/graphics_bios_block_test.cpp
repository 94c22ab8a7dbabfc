// SPDX-License-Identifier: MIT
// Block rows: the read's header and plane segments, the write's drawing modes, round trips,
// the 8-colour planes and the bounds of the caller's buffer.
#include <algorithm>
#include <string>
#include <vector>

#include "machine/graphics_bios_test_support.h"

namespace drops::machine::testing {
namespace {

constexpr std::uint16_t kRowBufferBytes = 324;

class GraphicsBiosBlockTest : public GraphicsBiosTest {
 protected:
  using GraphicsBiosTest::GraphicsBiosTest;

  std::vector<std::uint8_t> read_row(int x1, int x2, int y, std::uint8_t filler = 0,
                                     std::uint16_t length = kRowBufferBytes) {
    std::vector<std::uint8_t> buffer(kRowBufferBytes, filler);
    read_into(buffer, x1, x2, y, length);
    return buffer;
  }
  void read_into(std::span<std::uint8_t> buffer, int x1, int x2, int y, std::uint16_t length) {
    auto word = [](int v) { return static_cast<std::int16_t>(v); };
    bios().block_read(BlockReadCall{word(x1), word(y), word(x2), word(y), 0, 0, length, buffer});
  }
  void write_row(int x, int y, std::span<const std::uint8_t> buffer, std::uint8_t mode,
                 std::uint16_t length = kRowBufferBytes) {
    bios().block_write(BlockWriteCall{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0,
                                      0, length, mode, 0, 0, 0, buffer});
  }
  // A row buffer for pixels of the given colours.
  static std::vector<std::uint8_t> row_of(const std::vector<std::uint8_t>& colours) {
    const int width = static_cast<int>(colours.size()), segment = (width + 7) / 8;
    std::vector<std::uint8_t> buffer(kRowBufferBytes, 0);
    buffer[0] = static_cast<std::uint8_t>(width), buffer[1] = static_cast<std::uint8_t>(width >> 8);
    buffer[2] = 1;
    for (int i = 0; i < width; ++i) {
      for (int plane = 0; plane < 4; ++plane) {
        if ((colours[i] >> plane) & 1) buffer[4 + plane * segment + i / 8] |= 0x80 >> (i % 8);
      }
    }
    return buffer;
  }
};

TEST_F(GraphicsBiosBlockTest, ReadGivesHeaderAndPlaneSegmentsLeftmostPixelFirst) {
  // Row 7 from x 13: colour 1 at 13, 2 at 14, 12 at 20, 15 at 27 (the last of 15).
  bios().set_pixel({13, 7, 1});
  bios().set_pixel({14, 7, 2});
  bios().set_pixel({20, 7, 12});
  bios().set_pixel({27, 7, 15});
  bios().set_pixel({28, 7, 15});  // beyond the width
  bios().set_pixel({20, 8, 7});   // another row
  const std::vector<std::uint8_t> buffer = read_row(13, 27, 7, 0xEE);
  // Bit 2 holds x 20 (index 7, last bit of byte 0) and x 27 (index 14, byte 1 bit 1).
  EXPECT_EQ(
      std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 12),
      (std::vector<std::uint8_t>{15, 0, 1, 0, 0x80, 0x02, 0x40, 0x02, 0x01, 0x02, 0x01, 0x02}));
  EXPECT_TRUE(std::all_of(buffer.begin() + 12, buffer.end(), [](auto b) { return b == 0xEE; }));
}

TEST_F(GraphicsBiosBlockTest, ReadOffThePlaneGivesColourZero) {
  box(0, 0, 639, 399, 15);
  std::vector<std::uint8_t> buffer = read_row(-4, 3, 0);
  for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(buffer[4 + plane], 0x0F);
  buffer = read_row(636, 643, 0);
  for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(buffer[4 + plane], 0xF0);
  buffer = read_row(0, 7, 400);
  for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(buffer[4 + plane], 0x00);
}

TEST_F(GraphicsBiosBlockTest, ReadNeverWritesBeyondTheBufferGiven) {
  std::vector<std::uint8_t> memory(40, 0xEE);
  // Width 40: 4 + 4 x 5 = 24 bytes are needed.
  read_into(std::span(memory).first(23), 0, 39, 0, 324);  // the span is too short
  read_into(std::span(memory).first(30), 0, 39, 0, 23);   // the length is too short
  EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](auto b) { return b == 0xEE; }));
  read_into(std::span(memory).first(24), 0, 39, 0, 24);
  EXPECT_EQ(memory[0], 40);
  EXPECT_TRUE(std::all_of(memory.begin() + 24, memory.end(), [](auto b) { return b == 0xEE; }));
  // The widest row fits the program's row buffer exactly.
  const std::vector<std::uint8_t> widest = read_row(0, 639, 0, 0xEE);
  EXPECT_EQ(widest[0] | widest[1] << 8, 640);
  EXPECT_EQ(widest[323], 0);
}

TEST_F(GraphicsBiosBlockTest, WriteChangesExactlyTheRowsPixelsByMode) {
  // Every block colour 0..15 over screen colour 0..15 in turn, at an unaligned x.
  struct Mode {
    std::string name;
    std::uint8_t mode;
    std::uint8_t (*result)(std::uint8_t screen, std::uint8_t block);
  };
  const std::vector<Mode> modes{
      {"replace", 0, [](std::uint8_t, std::uint8_t b) { return b; }},
      {"complement", 1, [](std::uint8_t, std::uint8_t b) { return std::uint8_t(~b & 15); }},
      {"or", 2, [](std::uint8_t s, std::uint8_t b) { return std::uint8_t(s | b); }},
      {"and", 3, [](std::uint8_t s, std::uint8_t b) { return std::uint8_t(s & b); }},
      {"xor", 4, [](std::uint8_t s, std::uint8_t b) { return std::uint8_t(s ^ b); }},
      {"other mode replaces", 9, [](std::uint8_t, std::uint8_t b) { return b; }},
  };
  std::vector<std::uint8_t> colours(16);
  for (int i = 0; i < 16; ++i) colours[i] = static_cast<std::uint8_t>(i);
  const std::vector<std::uint8_t> block = row_of(colours);
  for (const Mode& m : modes) {
    for (std::uint8_t screen = 0; screen < 16; ++screen) {
      box(0, 0, 639, 399, screen);
      write_row(101, 60, block, m.mode);
      for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(pixel(101 + i, 60), m.result(screen, colours[i]))
            << m.name << " screen " << int{screen} << " block " << i;
      }
      for (const Pixel& p : {Pixel{100, 60}, Pixel{117, 60}, Pixel{101, 59}, Pixel{101, 61}}) {
        ASSERT_EQ(pixel(p.first, p.second), screen) << m.name;
      }
    }
  }
}

TEST_F(GraphicsBiosBlockTest, ReplaceDrawsEveryWidthAtEveryBitOffset) {
  // Narrow rows take a shortcut; every width up to 30 at every offset within a byte, and
  // near the right edge, must come out as the pixels say.
  for (int width = 1; width <= 30; ++width) {
    std::vector<std::uint8_t> colours(width);
    for (int i = 0; i < width; ++i) colours[i] = static_cast<std::uint8_t>((i * 7 + width) & 15);
    const std::vector<std::uint8_t> block = row_of(colours);
    for (int x : {0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 310, 317, 620 - width + 19, 640 - width}) {
      box(0, 0, 639, 399, 9);
      write_row(x, 60, block, 0);
      for (int column = std::max(0, x - 9); column < std::min(640, x + width + 9); ++column) {
        const bool inside = column >= x && column < x + width;
        ASSERT_EQ(pixel(column, 60), inside ? colours[column - x] : 9)
            << "width " << width << " x " << x << " column " << column;
      }
    }
  }
}

TEST_F(GraphicsBiosBlockTest, ReadThenWriteElsewhereCopiesTheRow) {
  for (int x = 0; x < 40; ++x)
    bios().set_pixel(
        {static_cast<std::int16_t>(200 + x), 10, static_cast<std::uint8_t>((x * 7) % 16)});
  const std::vector<std::uint8_t> captured = read_row(203, 235, 10);
  write_row(5, 300, captured, 0);
  for (int x = 0; x < 33; ++x) ASSERT_EQ(pixel(5 + x, 300), pixel(203 + x, 10)) << x;
  EXPECT_EQ(pixel(4, 300), 0);
  EXPECT_EQ(pixel(38, 300), 0);
  EXPECT_EQ(read_row(5, 37, 300), captured);
}

TEST_F(GraphicsBiosBlockTest, WriteSkipsPixelsOffThePlaneOrOutsideTheView) {
  const std::vector<std::uint8_t> block = row_of(std::vector<std::uint8_t>(12, 9));
  write_row(-5, 0, block, 0);
  write_row(634, 1, block, 0);
  write_row(0, 400, block, 0);
  write_row(0, -1, block, 0);
  PixelSet expected;
  for (int x = 0; x <= 6; ++x) expected.insert({x, 0});
  for (int x = 634; x <= 639; ++x) expected.insert({x, 1});
  EXPECT_EQ(lit_pixels(), expected);

  bios().clear();
  bios().view({50, 20, 55, 20, 0xFF, 0xFF});
  write_row(48, 20, block, 0);
  write_row(48, 21, block, 0);
  expected.clear();
  for (int x = 50; x <= 55; ++x) expected.insert({x, 20});
  EXPECT_EQ(lit_pixels(), expected);
}

TEST_F(GraphicsBiosBlockTest, WriteNeverReadsBeyondTheBufferGiven) {
  std::vector<std::uint8_t> block = row_of(std::vector<std::uint8_t>(16, 7));
  // 16 pixels need 4 + 4 x 2 = 12 bytes; a shorter span or length draws nothing.
  write_row(0, 0, std::span(block).first(11), 0);
  write_row(0, 0, block, 0, 11);
  write_row(0, 0, std::span(block).first(3), 0);
  block[2] = 0;  // height 0
  write_row(0, 0, block, 0);
  block[2] = 1, block[0] = 0;  // width 0
  write_row(0, 0, block, 0);
  EXPECT_TRUE(lit_pixels().empty());
  block[0] = 16;
  write_row(0, 0, std::span(block).first(12), 0, 12);
  EXPECT_EQ(lit_pixels().size(), 16u);
}

TEST_F(GraphicsBiosBlockTest, BlockRowsChargeByPlaneByte) {
  const CostTable& costs = machine().costs();
  Cycles before = machine().now();
  const std::vector<std::uint8_t> captured = read_row(313, 327, 5);
  EXPECT_EQ(machine().now() - before, costs.bios_call + 4 * 2 * costs.block_byte);
  before = machine().now();
  write_row(313, 5, captured, 0);
  EXPECT_EQ(machine().now() - before, costs.bios_call + 4 * 2 * costs.block_byte);
}

class GraphicsBiosEightColourBlockTest : public GraphicsBiosBlockTest {
 protected:
  GraphicsBiosEightColourBlockTest() : GraphicsBiosBlockTest(colours_config(false)) {}
};

TEST_F(GraphicsBiosEightColourBlockTest, FourthPlaneIsNeitherReadNorWritten) {
  box(0, 0, 639, 399, 7);
  const std::vector<std::uint8_t> buffer = read_row(0, 15, 0, 0xA5);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + 4, buffer.begin() + 12),
            (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xA5, 0xA5}));

  write_row(0, 1, row_of(std::vector<std::uint8_t>(16, 15)), 0);
  write_row(0, 2, row_of(std::vector<std::uint8_t>(16, 8)), 1);  // complement of 8 is 7
  EXPECT_EQ(pixel(3, 1), 7);
  EXPECT_EQ(pixel(3, 2), 7);
  for (std::uint8_t byte : bios().vram().planes()[0][3]) ASSERT_EQ(byte, 0);
}

}  // namespace
}  // namespace drops::machine::testing
