// SPDX-License-Identifier: MIT
// The fill call: odd shapes filled completely, 4-connectivity through diagonal outlines,
// the view, seeds on the border and pixels already of the paint colour.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "machine/graphics_bios_test_support.h"

namespace drops::machine::testing {
namespace {

class GraphicsBiosFillTest : public GraphicsBiosTest {
 protected:
  void fill(int x, int y, std::uint8_t paint, std::uint8_t border) {
    bios().fill(
        FillCall{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), paint, border, 0, 0});
  }
  // What the fill must paint, found the slow way: a breadth-first walk over horizontal and
  // vertical neighbours inside the view that are not of the border colour.
  PixelSet region(int x, int y, std::uint8_t border) {
    const PlaneRectangle view = bios().view_rectangle();
    PixelSet reached;
    if (!view.contains(x, y) || pixel(x, y) == border) return reached;
    std::deque<Pixel> queue{{x, y}};
    reached.insert({x, y});
    while (!queue.empty()) {
      const auto [px, py] = queue.front();
      queue.pop_front();
      for (const Pixel& n :
           {Pixel{px + 1, py}, Pixel{px - 1, py}, Pixel{px, py + 1}, Pixel{px, py - 1}}) {
        if (view.contains(n.first, n.second) && pixel(n.first, n.second) != border &&
            reached.insert(n).second) {
          queue.push_back(n);
        }
      }
    }
    return reached;
  }
  // Fills from the seed and checks that exactly the region changed to the paint colour.
  void expect_fills_region(const std::string& name, int x, int y, std::uint8_t paint,
                           std::uint8_t border) {
    const PixelSet expected = region(x, y, border);
    std::vector<std::uint8_t> before(kScreenWidth * kScreenHeight);
    for (int py = 0; py < kScreenHeight; ++py) {
      for (int px = 0; px < kScreenWidth; ++px) before[py * kScreenWidth + px] = pixel(px, py);
    }
    fill(x, y, paint, border);
    int wrong = 0;
    for (int py = 0; py < kScreenHeight; ++py) {
      for (int px = 0; px < kScreenWidth; ++px) {
        const std::uint8_t want =
            expected.contains({px, py}) ? paint : before[py * kScreenWidth + px];
        if (pixel(px, py) != want && ++wrong <= 5) {
          ADD_FAILURE() << name << ": pixel " << px << "," << py << " is " << int{pixel(px, py)}
                        << ", expected " << int{want};
        }
      }
    }
    EXPECT_EQ(wrong, 0) << name;
  }
};

// A square spiral of lines 4 pixels apart, winding inwards from (20, 20): one corridor
// 3 pixels wide that turns about 180 times on its way to the centre.
void draw_spiral(const std::function<void(int, int, int, int)>& line) {
  constexpr int kGap = 4;
  int x = 20, y = 20, horizontal = 600, vertical = 360;
  constexpr int kSteps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  for (int turn = 0;; ++turn) {
    const int direction = turn % 4;
    const bool along_x = direction % 2 == 0;
    const int length = along_x ? horizontal : vertical;
    if (length <= 0) return;
    const int nx = x + kSteps[direction][0] * length, ny = y + kSteps[direction][1] * length;
    line(x, y, nx, ny);
    x = nx, y = ny;
    // After the first three sides every side is one gap shorter than its parallel one.
    if (turn >= 1) (along_x ? horizontal : vertical) -= kGap;
  }
}

TEST_F(GraphicsBiosFillTest, FillsOddShapesCompletely) {
  struct Case {
    std::string name;
    std::function<void()> draw;
    int seed_x, seed_y;
  };
  auto border_line = [this](int x1, int y1, int x2, int y2) { line(x1, y1, x2, y2, 4); };
  const std::vector<Case> cases{
      {"empty plane", [] {}, 320, 200},
      {"spiral corridor", [&] { draw_spiral(border_line); }, 22, 22},
      {"comb of one-pixel teeth",
       [&] {
         for (int x = 0; x < 640; x += 2) border_line(x, x % 4 ? 0 : 1, x, x % 4 ? 398 : 399);
       },
       1, 200},
      {"checkerboard of border pixels",
       [&] {
         for (int y = 0; y < 400; ++y) {
           for (int x = (y & 1); x < 640; x += 2) bios().vram().set_pixel(0, x, y, 4);
         }
       },
       1, 0},
      {"diagonal stripes",
       [&] {
         for (int k = -400; k < 640; k += 3) border_line(k, 0, k + 399, 399);
       },
       2, 0},
      {"noise",
       [&] {
         std::uint32_t state = 12345;
         for (int y = 0; y < 400; ++y) {
           for (int x = 0; x < 640; ++x) {
             state = state * 1103515245u + 12345u;
             if ((state >> 16) % 100 < 40) bios().vram().set_pixel(0, x, y, 4);
           }
         }
         bios().vram().set_pixel(0, 320, 200, 0);
       },
       320, 200},
  };
  for (const Case& c : cases) {
    bios().clear();
    c.draw();
    expect_fills_region(c.name, c.seed_x, c.seed_y, 3, 4);
  }
}

TEST_F(GraphicsBiosFillTest, DiagonalOutlinesHoldTheFill) {
  // A circle and a diamond step diagonally: their insides fill, the outside stays 0.
  bios().circle(CircleCall{100, 100, 30, 30, 7, 0, 0, 0, 0, 0});
  line(300, 50, 350, 100, 7), line(350, 100, 300, 150, 7);
  line(300, 150, 250, 100, 7), line(250, 100, 300, 50, 7);
  fill(100, 100, 3, 7);
  fill(300, 100, 3, 7);
  EXPECT_EQ(pixel(0, 0), 0);
  EXPECT_EQ(pixel(100, 131), 0);
  EXPECT_EQ(pixel(300, 151), 0);
  EXPECT_EQ(pixel(100, 129), 3);
  EXPECT_EQ(pixel(300, 149), 3);
  expect_fills_region("outside", 0, 0, 2, 7);
  for (const Pixel& p : {Pixel{100, 100}, Pixel{300, 100}}) {
    EXPECT_EQ(pixel(p.first, p.second), 3);
  }
}

TEST_F(GraphicsBiosFillTest, BorderOfThePaintColourFillsUpToTheOutline) {
  line(10, 10, 50, 10, 3), line(50, 10, 50, 30, 3), line(50, 30, 10, 30, 3);
  line(10, 30, 10, 10, 3);
  expect_fills_region("inside the outline", 30, 20, 3, 3);
  EXPECT_EQ(pixel(30, 20), 3);
  EXPECT_EQ(pixel(9, 20), 0);
}

TEST_F(GraphicsBiosFillTest, PassesThroughPixelsAlreadyOfThePaintColour) {
  box(0, 0, 639, 399, 3);
  for (int x = 0; x < 640; x += 3) box(x, 100, x, 200, 5);  // islands of other colours
  expect_fills_region("paint over paint", 320, 50, 3, 7);
  EXPECT_EQ(pixel(0, 150), 3);
}

TEST_F(GraphicsBiosFillTest, SeedOnTheBorderOrOutsideTheViewPaintsNothing) {
  line(0, 50, 639, 50, 4);
  fill(10, 50, 3, 4);
  EXPECT_EQ(lit_pixels().size(), 640u);
  bios().view({0, 0, 319, 399, 0xFF, 0xFF});
  fill(400, 10, 3, 4);
  fill(-1, 10, 3, 4);
  fill(10, 400, 3, 4);
  EXPECT_EQ(lit_pixels().size(), 640u);
}

TEST_F(GraphicsBiosFillTest, StaysInsideTheView) {
  bios().view({100, 100, 199, 149, 0xFF, 0xFF});
  fill(150, 120, 6, 4);
  PixelSet expected;
  for (int y = 100; y <= 149; ++y) {
    for (int x = 100; x <= 199; ++x) expected.insert({x, y});
  }
  EXPECT_EQ(lit_pixels(), expected);
}

TEST_F(GraphicsBiosFillTest, FillsThePageDrawnAndChargesByPixel) {
  bios().screen_mode({3, 0xFF, 1, 0});
  const Cycles before = machine().now();
  fill(0, 0, 2, 4);
  const CostTable& costs = machine().costs();
  EXPECT_EQ(machine().now() - before,
            costs.bios_call + Cycles{kScreenWidth} * kScreenHeight * costs.fill_pixel);
  EXPECT_EQ(pixel(639, 399, 1), 2);
  EXPECT_TRUE(lit_pixels(0).empty());
}

}  // namespace
}  // namespace drops::machine::testing
