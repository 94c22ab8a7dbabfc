// SPDX-License-Identifier: MIT
// Lines (with style patterns), box outlines and filled boxes of the line call.
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/graphics_bios_test_support.h"

namespace drops::machine::testing {
namespace {

using GraphicsBiosLineTest = GraphicsBiosTest;

struct LineCase {
  std::string name;
  int x1, y1, x2, y2;
  std::uint16_t pattern;
  PixelSet expected;
};

PixelSet row(int y, int x1, int x2, int step = 1) {
  PixelSet pixels;
  for (int x = x1; x <= x2; x += step) pixels.insert({x, y});
  return pixels;
}

TEST_F(GraphicsBiosLineTest, LinesCoverTheirPixelsBothEndsIncluded) {
  const std::vector<LineCase> cases{
      {"single pixel", 5, 5, 5, 5, 0xFFFF, {{5, 5}}},
      {"horizontal", 3, 7, 9, 7, 0xFFFF, row(7, 3, 9)},
      {"horizontal reversed", 9, 7, 3, 7, 0xFFFF, row(7, 3, 9)},
      {"vertical", 4, 2, 4, 5, 0xFFFF, {{4, 2}, {4, 3}, {4, 4}, {4, 5}}},
      {"diagonal", 0, 0, 3, 3, 0xFFFF, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"anti-diagonal", 3, 0, 0, 3, 0xFFFF, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
      {"shallow", 0, 0, 6, 2, 0xFFFF, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}}},
      {"steep", 0, 0, 1, 3, 0xFFFF, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
      // The pattern runs from its top bit, one bit per pixel, repeating every 16.
      {"dotted", 0, 0, 19, 0, 0xAAAA, row(0, 0, 19, 2)},
      {"dashed", 0, 0, 19, 0, 0xF0F0,
       [] {
         PixelSet p = row(0, 0, 3);
         p.merge(row(0, 8, 11));
         p.merge(row(0, 16, 19));
         return p;
       }()},
      {"dashed reversed", 19, 0, 0, 0, 0xF000,
       [] {
         PixelSet p = row(0, 16, 19);
         p.merge(row(0, 0, 3));
         return p;
       }()},
      {"blank pattern", 0, 0, 19, 0, 0x0000, {}},
      // Off the plane nothing is drawn, and the pattern keeps its phase.
      {"clipped dotted", -3, 0, 6, 0, 0xAAAA, row(0, 1, 5, 2)},
      {"off the plane", -30, -5, -1, -9, 0xFFFF, {}},
  };
  for (const LineCase& c : cases) {
    bios().clear();
    bios().line(LineCall{static_cast<std::int16_t>(c.x1), static_cast<std::int16_t>(c.y1),
                         static_cast<std::int16_t>(c.x2), static_cast<std::int16_t>(c.y2), 6, 0, 1,
                         c.pattern});
    EXPECT_EQ(lit_pixels(), c.expected) << c.name;
  }
}

TEST_F(GraphicsBiosLineTest, LongLinesAreConnectedAndReachBothEnds) {
  const int ends[][4] = {
      {0, 0, 639, 399}, {639, 0, 0, 399}, {10, 300, 600, 301}, {320, 0, 321, 399}};
  for (const auto& e : ends) {
    bios().clear();
    line(e[0], e[1], e[2], e[3], 7);
    const PixelSet lit = lit_pixels();
    EXPECT_TRUE(lit.contains({e[0], e[1]}) && lit.contains({e[2], e[3]}));
    const auto span =
        static_cast<std::size_t>(std::max(std::abs(e[2] - e[0]), std::abs(e[3] - e[1])) + 1);
    EXPECT_EQ(lit.size(), span);  // one pixel per step along the longer axis
    for (const Pixel& p : lit) {  // every pixel has an 8-neighbour on the line
      if (p == Pixel{e[2], e[3]}) continue;
      bool neighbour = false;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          neighbour |= (dx || dy) && lit.contains({p.first + dx, p.second + dy});
        }
      }
      EXPECT_TRUE(neighbour) << p.first << "," << p.second;
    }
  }
}

TEST_F(GraphicsBiosLineTest, StyleSwitchOffDrawsSolid) {
  bios().line(LineCall{0, 0, 9, 0, 3, 0, 0, 0x0000});
  EXPECT_EQ(lit_pixels(), row(0, 0, 9));
}

TEST_F(GraphicsBiosLineTest, FilledBoxCoversTheRectangleEdgesIncluded) {
  box(1, 2, 640, 0, 0);  // corners in any order; nothing to clear yet
  box(12, 6, 3, 2, 5);
  PixelSet expected;
  for (int y = 2; y <= 6; ++y) expected.merge(row(y, 3, 12));
  EXPECT_EQ(lit_pixels(), expected);
  for (const Pixel& p : expected) ASSERT_EQ(pixel(p.first, p.second), 5);

  box(-5, -5, 5, 5, 2);  // cut to the plane
  EXPECT_EQ(pixel(0, 0), 2);
  EXPECT_EQ(pixel(5, 5), 2);
  EXPECT_EQ(pixel(6, 5), 5);
  box(630, 390, 700, 450, 1);
  EXPECT_EQ(pixel(639, 399), 1);
  EXPECT_EQ(pixel(629, 399), 0);
}

TEST_F(GraphicsBiosLineTest, BoxOutlineDrawsTheFourSides) {
  bios().line(LineCall{2, 2, 5, 4, 7, 1, 0, 0});
  PixelSet expected = row(2, 2, 5);
  expected.merge(row(4, 2, 5));
  expected.insert({2, 3});
  expected.insert({5, 3});
  EXPECT_EQ(lit_pixels(), expected);
}

TEST_F(GraphicsBiosLineTest, OtherTypesDrawNothing) {
  bios().line(LineCall{2, 2, 5, 4, 7, 3, 0, 0});
  EXPECT_TRUE(lit_pixels().empty());
}

}  // namespace
}  // namespace drops::machine::testing
