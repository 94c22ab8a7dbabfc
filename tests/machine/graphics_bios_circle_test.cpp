// SPDX-License-Identifier: MIT
// Circles, arcs cut by their end points (counter-clockwise on the screen), radius lines
// and ellipses of the circle call.
#include <string>
#include <vector>

#include "machine/graphics_bios_test_support.h"

namespace drops::machine::testing {
namespace {

constexpr std::uint8_t kArcFlag = 0x05;

class GraphicsBiosCircleTest : public GraphicsBiosTest {
 protected:
  PixelSet draw(int cx, int cy, int radius, std::uint8_t flags = 0, Pixel start = {0, 0},
                Pixel end = {0, 0}, int radius_y = -1) {
    bios().clear();
    auto word = [](int v) { return static_cast<std::int16_t>(v); };
    bios().circle(CircleCall{word(cx), word(cy), word(radius),
                             word(radius_y < 0 ? radius : radius_y), 7, flags, word(start.first),
                             word(start.second), word(end.first), word(end.second)});
    return lit_pixels();
  }
  // Offsets of the lit pixels from the centre.
  static PixelSet offsets(const PixelSet& pixels, int cx, int cy) {
    PixelSet result;
    for (const Pixel& p : pixels) result.insert({p.first - cx, p.second - cy});
    return result;
  }
};

TEST_F(GraphicsBiosCircleTest, FullCirclesAreSymmetricAndRound) {
  for (int r = 1; r <= 40; ++r) {
    const PixelSet ring = offsets(draw(320, 200, r), 320, 200);
    for (const Pixel& p : ring) {
      const auto [x, y] = p;
      for (const Pixel& mirror : {Pixel{-x, y}, Pixel{x, -y}, Pixel{y, x}}) {
        ASSERT_TRUE(ring.contains(mirror)) << "r " << r << " at " << x << "," << y;
      }
      ASSERT_LE(std::abs(x * x + y * y - r * r), r) << "r " << r;
    }
    for (const Pixel& axis : {Pixel{r, 0}, Pixel{0, r}}) EXPECT_TRUE(ring.contains(axis));
  }
}

TEST_F(GraphicsBiosCircleTest, RadiusZeroIsOnePixel) {
  EXPECT_EQ(draw(10, 20, 0), (PixelSet{{10, 20}}));
  EXPECT_EQ(draw(10, 20, 0, kArcFlag, {10, 20}, {10, 20}), (PixelSet{{10, 20}}));
}

TEST_F(GraphicsBiosCircleTest, CirclesAndArcsAreDrawnOnlyInsideTheView) {
  // The same outline near the corner of the plane, and cut by a narrower view.
  const PixelSet ring = offsets(draw(100, 100, 10), 100, 100);
  PixelSet expected;
  for (const Pixel& p : ring) {
    if (p.first + 5 >= 0 && p.second + 5 >= 0) expected.insert({p.first + 5, p.second + 5});
  }
  EXPECT_EQ(draw(5, 5, 10), expected);

  const PixelSet arc = draw(100, 100, 10, kArcFlag, {110, 100}, {100, 90});
  bios().view({0, 0, 105, 399, 0xFF, 0xFF});
  expected.clear();
  for (const Pixel& p : arc) {
    if (p.first <= 105) expected.insert(p);
  }
  EXPECT_EQ(draw(100, 100, 10, kArcFlag, {110, 100}, {100, 90}), expected);
}

struct ArcCase {
  std::string name;
  int cx, cy, r;
  Pixel start, end;
  PixelSet through;                // pixels the arc must cover
  PixelSet never;                  // pixels it must not
  int min_x, max_x, min_y, max_y;  // the box the arc lies in
};

TEST_F(GraphicsBiosCircleTest, ArcsRunCounterClockwiseOnTheScreen) {
  const std::vector<ArcCase> cases{
      {"lower half",
       320,
       30,
       7,
       {313, 30},
       {327, 30},
       {{313, 30}, {327, 30}, {320, 37}},
       {{320, 23}},
       313,
       327,
       30,
       37},
      {"upper half",
       320,
       30,
       7,
       {327, 30},
       {313, 30},
       {{313, 30}, {327, 30}, {320, 23}},
       {{320, 37}},
       313,
       327,
       23,
       30},
      {"short arc radius 4",
       320,
       30,
       4,
       {321, 34},
       {324, 30},
       {{321, 34}, {324, 30}},
       {{316, 30}, {320, 26}},
       321,
       324,
       30,
       34},
      {"short arc radius 5",
       320,
       30,
       5,
       {321, 35},
       {325, 30},
       {{321, 35}, {325, 30}},
       {{315, 30}, {320, 25}},
       321,
       325,
       30,
       35},
      {"upper right quarter",
       100,
       100,
       10,
       {110, 100},
       {100, 90},
       {{110, 100}, {100, 90}},
       {{90, 100}, {100, 110}},
       100,
       110,
       90,
       100},
      {"all but the upper right quarter",
       100,
       100,
       10,
       {100, 90},
       {110, 100},
       {{100, 90}, {110, 100}, {90, 100}, {100, 110}},
       {{107, 93}},
       90,
       110,
       90,
       110},
  };
  for (const ArcCase& c : cases) {
    const PixelSet arc = draw(c.cx, c.cy, c.r, kArcFlag, c.start, c.end);
    const PixelSet circle = draw(c.cx, c.cy, c.r);
    for (const Pixel& p : c.through) EXPECT_TRUE(arc.contains(p)) << c.name;
    for (const Pixel& p : c.never) EXPECT_FALSE(arc.contains(p)) << c.name;
    for (const Pixel& p : arc) {
      EXPECT_TRUE(circle.contains(p)) << c.name;
      EXPECT_TRUE(p.first >= c.min_x && p.first <= c.max_x && p.second >= c.min_y &&
                  p.second <= c.max_y)
          << c.name << ": " << p.first << "," << p.second;
    }
  }
}

TEST_F(GraphicsBiosCircleTest, AnArcAndItsComplementMakeTheCircle) {
  const Pixel a{112, 95}, b{95, 112};  // on the circle of radius 13 about (100, 100)
  const PixelSet one = draw(100, 100, 13, kArcFlag, a, b);
  const PixelSet other = draw(100, 100, 13, kArcFlag, b, a);
  PixelSet both = one;
  both.insert(other.begin(), other.end());
  EXPECT_EQ(both, draw(100, 100, 13));
  std::size_t shared = 0;
  for (const Pixel& p : one) shared += other.contains(p);
  EXPECT_EQ(shared, 2u);  // only the two end pixels
}

TEST_F(GraphicsBiosCircleTest, ArcFromAPointToItselfIsOnePixel) {
  EXPECT_EQ(draw(50, 50, 6, kArcFlag | 0x10, {56, 50}, {56, 50}), (PixelSet{{56, 50}}));
  // Without the arc flag the end points do not matter.
  EXPECT_EQ(draw(50, 50, 6, 0, {56, 50}, {56, 50}), draw(50, 50, 6));
}

TEST_F(GraphicsBiosCircleTest, RadiusLinesJoinTheCentreToTheEndPoints) {
  const PixelSet arc = draw(100, 100, 10, kArcFlag, {110, 100}, {100, 90});
  const PixelSet with_start = draw(100, 100, 10, kArcFlag | 0x02, {110, 100}, {100, 90});
  const PixelSet with_both = draw(100, 100, 10, kArcFlag | 0x0A, {110, 100}, {100, 90});
  PixelSet expected = arc;
  for (int x = 100; x <= 110; ++x) expected.insert({x, 100});
  EXPECT_EQ(with_start, expected);
  for (int y = 90; y <= 100; ++y) expected.insert({100, y});
  EXPECT_EQ(with_both, expected);
}

// A whole circle inside the view is set from its outline found once per radius and bit of
// its centre; one that the view cuts is stepped pixel by pixel. Both must give the same
// pixels, the same colour on every plane over what was there, and the same cycles.
TEST_F(GraphicsBiosCircleTest, CirclesInTheViewMatchCirclesTheViewCuts) {
  auto word = [](int v) { return static_cast<std::int16_t>(v); };
  // The colours of every pixel of rows cy - r..cy + r, columns x1..cx + r.
  auto draw_coloured = [&](int cx, int cy, int r, std::uint8_t colour, int x1, Cycles& cycles) {
    bios().view({0, 0, 639, 399, 0xFF, 0xFF});
    bios().line(LineCall{0, 0, 639, 399, 10, 2, 0, 0});  // a box of colour 10 below
    bios().view({word(x1), 0, 639, 399, 0xFF, 0xFF});
    const Cycles before = machine().now();
    bios().circle(CircleCall{word(cx), word(cy), word(r), word(r), colour, 0, 0, 0, 0, 0});
    cycles = machine().now() - before;
    std::vector<std::uint8_t> colours;
    for (int y = cy - r; y <= cy + r; ++y) {
      for (int x = x1; x <= cx + r; ++x) colours.push_back(pixel(x, y));
    }
    return colours;
  };
  for (const int r : {1, 2, 3, 4, 5, 9, 31, 64, 65}) {
    for (int phase = 0; phase < 8; ++phase) {
      const std::uint8_t colour = static_cast<std::uint8_t>((r + phase) % 16);
      const int cx = 200 + phase, cy = 200;
      Cycles whole_cycles = 0, cut_cycles = 0;
      // The whole circle, shown from its second column on, and the circle cut there.
      std::vector<std::uint8_t> whole = draw_coloured(cx, cy, r, colour, cx - r, whole_cycles);
      const std::vector<std::uint8_t> cut =
          draw_coloured(cx, cy, r, colour, cx - r + 1, cut_cycles);
      std::vector<std::uint8_t> shown;
      for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i % static_cast<std::size_t>(2 * r + 1) != 0) shown.push_back(whole[i]);
      }
      EXPECT_EQ(shown, cut) << "r " << r << " phase " << phase;
      EXPECT_EQ(whole_cycles, cut_cycles) << "r " << r << " phase " << phase;
    }
  }
}

TEST_F(GraphicsBiosCircleTest, UnequalRadiiDrawAnEllipse) {
  const PixelSet ellipse = offsets(draw(200, 200, 20, 0, {0, 0}, {0, 0}, 8), 200, 200);
  int max_x = 0, max_y = 0;
  for (const Pixel& p : ellipse) {
    const auto [x, y] = p;
    EXPECT_TRUE(ellipse.contains({-x, y}) && ellipse.contains({x, -y}));
    max_x = std::max(max_x, std::abs(x));
    max_y = std::max(max_y, std::abs(y));
    // Within about a pixel of x^2/20^2 + y^2/8^2 = 1.
    const double value = x * x / 400.0 + y * y / 64.0;
    EXPECT_GT(value, 0.75);
    EXPECT_LT(value, 1.3);
  }
  EXPECT_EQ(max_x, 20);
  EXPECT_EQ(max_y, 8);
}

}  // namespace
}  // namespace drops::machine::testing
