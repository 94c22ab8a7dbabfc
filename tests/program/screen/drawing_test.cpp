// SPDX-License-Identifier: MIT
// draw_line, draw_circle and paint_region: the calls they make and the pixels they leave.
#include "program/screen/drawing.h"

#include <gtest/gtest.h>

#include <optional>

#include "program/numeric/runtime_error.h"
#include "screen_test_support.h"

namespace drops::screen {
namespace {

using testing::error_of;

using Lines = std::vector<std::string>;

class Drawing : public testing::PlaneTest {
 protected:
  void line(Point a, Point b, std::int16_t colour, std::int16_t style, std::int16_t mode) {
    plane().set_point(a.x, a.y);
    plane().set_second_point(b.x, b.y);
    draw_line(plane(), colour, style, mode);
  }
};

struct LineCase {
  Point a, b;
  std::int16_t mode;
  Lines expected;
};

TEST_F(Drawing, LinesAreClippedAndBoxesCutToTheViewport) {
  const LineCase cases[] = {
      {{100, 100}, {200, 150}, 0, {"A7h 100 100 200 150 c3 t0 s1 FFFF"}},
      {{-10, 10}, {10, 10}, 0, {"A7h 0 10 10 10 c3 t0 s1 FFFF"}},
      {{10, 10}, {-10, 10}, 0, {"A7h 10 10 0 10 c3 t0 s1 FFFF"}},
      {{-10, 0}, {10, 20}, 0, {"A7h 0 10 10 20 c3 t0 s1 FFFF"}},
      {{630, 390}, {650, 410}, 0, {"A7h 630 390 639 399 c3 t0 s1 FFFF"}},
      {{320, -100}, {320, 500}, 0, {"A7h 320 0 320 399 c3 t0 s1 FFFF"}},
      {{-100, 200}, {740, 200}, 0, {"A7h 0 200 639 200 c3 t0 s1 FFFF"}},
      {{700, 10}, {800, 20}, 0, {}},
      {{-20, -20}, {20, -1}, 0, {}},
      {{-5, 20}, {20, -5}, 0, {"A7h 0 15 15 0 c3 t0 s1 FFFF"}},
      {{-5, -5}, {5, 5}, 2, {"A7h 0 0 5 5 c3 t2 s0 FFFF"}},
      {{5, 5}, {-5, -5}, 2, {"A7h 0 0 5 5 c3 t2 s0 FFFF"}},
      {{600, 390}, {700, 500}, 2, {"A7h 600 390 639 399 c3 t2 s0 FFFF"}},
      {{700, 10}, {800, 20}, 2, {}},
      {{10, 400}, {20, 410}, 2, {}},
      {{10, 10},
       {20, 30},
       1,
       {"A7h 10 10 20 10 c3 t0 s1 FFFF", "A7h 20 10 20 30 c3 t0 s1 FFFF",
        "A7h 20 30 10 30 c3 t0 s1 FFFF", "A7h 10 30 10 10 c3 t0 s1 FFFF"}},
      {{-5, 10},
       {20, 30},
       1,
       {"A7h 0 10 20 10 c3 t0 s1 FFFF", "A7h 20 10 20 30 c3 t0 s1 FFFF",
        "A7h 20 30 0 30 c3 t0 s1 FFFF"}},
  };
  for (const LineCase& c : cases) {
    log().clear();
    line(c.a, c.b, 3, -1, c.mode);
    EXPECT_EQ(log().lines(), c.expected)
        << "(" << c.a.x << "," << c.a.y << ")-(" << c.b.x << "," << c.b.y << ") mode " << c.mode;
    EXPECT_EQ(plane().last_point(), c.b) << "the last point is the second point, unclipped";
  }
}

TEST_F(Drawing, LineStyleColourAndClippedPixels) {
  line({-10, 10}, {10, 10}, 0x5555, 0x5555, 0);
  line({0, 0}, {0, 0}, -1, -1, 0);
  EXPECT_EQ(log().lines(), (Lines{"A7h 0 10 10 10 c21 t0 s1 5555", "A7h 0 0 0 0 c7 t0 s1 FFFF"}));

  line({-10, 50}, {10, 50}, 3, -1, 0);
  for (int x = 0; x <= 10; ++x) EXPECT_EQ(pixel(x, 50), 3) << x;
  for (int x = 11; x < machine::kScreenWidth; ++x) ASSERT_EQ(pixel(x, 50), 0) << x;
  EXPECT_EQ(pixel(0, 0), 7);  // the single-pixel line
}

TEST_F(Drawing, UnknownLineModesFailAfterTheirPointsAreTaken) {
  for (const std::int16_t mode : {3, -1, 100}) {
    log().clear();
    EXPECT_EQ(error_of([&] { line({1, 2}, {3, 4}, 3, -1, mode); }), 5) << mode;
    EXPECT_TRUE(log().lines().empty());
    EXPECT_EQ(plane().last_point(), (Point{3, 4}));
  }
}

struct CircleCase {
  Point centre;
  float radius;
  std::optional<float> start, end;
  const char* expected;
};

TEST_F(Drawing, CircleEndpointsAndFlags) {
  const float kTwoPiFloat = kTwoPi.to_float();
  const CircleCase cases[] = {
      // The drop's round bottom and highlights, and a quarter.
      {{320, 30}, 7, 3.14159f, 0.0f, "A8h 320 30 r7 7 c3 f05 313 30 327 30"},
      {{320, 30}, 4, 5.0f, 0.0f, "A8h 320 30 r4 4 c3 f05 321 34 324 30"},
      {{320, 30}, 5, 5.0f, 0.0f, "A8h 320 30 r5 5 c3 f05 321 35 325 30"},
      {{100, 100}, 10, 0.0f, 1.5708f, "A8h 100 100 r10 10 c3 f05 110 100 100 90"},
      // Whole circles: no angles, or endpoints on one pixel with different magnitudes.
      {{200, 200}, 3, {}, {}, "A8h 200 200 r3 3 c3 f00 203 200 203 200"},
      {{200, 200}, 1, 0.1f, 0.2f, "A8h 200 200 r1 1 c3 f00 201 200 201 200"},
      {{200, 200}, 10, {}, 1.0f, "A8h 200 200 r10 10 c3 f05 210 200 205 192"},
      {{200, 200}, 10, 2.0f, {}, "A8h 200 200 r10 10 c3 f05 196 191 210 200"},
      // Equal magnitudes: 10h; negative angles: the radius-line flags.
      {{200, 200}, 10, 1.0f, 1.0f, "A8h 200 200 r10 10 c3 f15 205 192 205 192"},
      {{200, 200}, 10, -1.0f, 2.0f, "A8h 200 200 r10 10 c3 f07 205 192 196 191"},
      {{200, 200}, 10, 1.0f, -1.0f, "A8h 200 200 r10 10 c3 f1D 205 192 205 192"},
      {{200, 200}, 10, kTwoPiFloat, {}, "A8h 200 200 r10 10 c3 f15 210 200 210 200"},
      {{200, 200}, 10, -kTwoPiFloat, 0.0f, "A8h 200 200 r10 10 c3 f02 210 200 210 200"},
      {{200, 200}, 10, -0.0f, 0.0f, "A8h 200 200 r10 10 c3 f15 210 200 210 200"},
      // The radius rounds to even; the centre may lie off the plane.
      {{50, 50}, 0.5f, {}, {}, "A8h 50 50 r0 0 c3 f00 50 50 50 50"},
      {{50, 50}, 1.5f, {}, {}, "A8h 50 50 r2 2 c3 f00 52 50 52 50"},
      {{50, 50}, 2.5f, {}, {}, "A8h 50 50 r2 2 c3 f00 52 50 52 50"},
      {{-50, 500}, 32767, {}, {}, "A8h -50 500 r32767 32767 c3 f00 32717 500 32717 500"},
  };
  for (const CircleCase& c : cases) {
    log().clear();
    plane().set_point(c.centre.x, c.centre.y);
    if (c.start) plane().set_start_angle(Single::from_float(*c.start));
    if (c.end) plane().set_end_angle(Single::from_float(*c.end));
    draw_circle(plane(), Single::from_float(c.radius), 3);
    EXPECT_EQ(log().lines(), Lines{c.expected});
  }
}

struct CircleErrorCase {
  const char* name;
  std::uint32_t radius_bits;
  std::int16_t colour;
  std::optional<std::uint32_t> start_bits, end_bits;
  int error;
};

TEST_F(Drawing, CircleArgumentsOutOfRange) {
  const CircleErrorCase cases[] = {
      {"colour -2", 0x40A00000, -2, {}, {}, 5},
      {"radius -1", 0xBF800000, 3, {}, {}, 5},
      {"radius -0", 0x80000000, 3, {}, {}, 5},
      {"radius 32767.5 rounds to 32768", 0x46FFFF00, 3, {}, {}, 6},
      {"radius 65536", 0x47800000, 3, {}, {}, 6},
      {"radius 1e10", 0x501502F9, 3, {}, {}, 6},
      {"radius infinite", 0x7F800000, 3, {}, {}, 6},
      {"start 6.283186", 0x40A00000, 3, 0x40C90FDC, {}, 5},
      {"end 6.283186", 0x40A00000, 3, {}, 0x40C90FDC, 5},
      {"start -6.283186", 0x40A00000, 3, 0xC0C90FDC, {}, 5},
      {"end infinite", 0x40A00000, 3, {}, 0x7F800000, 5},
  };
  for (const CircleErrorCase& c : cases) {
    log().clear();
    plane().set_point(11, 12);
    if (c.start_bits) plane().set_start_angle(Single::from_bits(*c.start_bits));
    if (c.end_bits) plane().set_end_angle(Single::from_bits(*c.end_bits));
    EXPECT_EQ(error_of([&] { draw_circle(plane(), Single::from_bits(c.radius_bits), c.colour); }),
              c.error)
        << c.name;
    EXPECT_TRUE(log().lines().empty()) << c.name;
    EXPECT_EQ(plane().last_point(), (Point{11, 12})) << c.name;
  }
}

TEST_F(Drawing, CircleOptionsAreUsedUpUnlessTheEndAngleIsNegative) {
  plane().set_point(100, 100);
  plane().set_start_angle(Single::from_int(1));
  plane().set_end_angle(Single::from_int(2));
  draw_circle(plane(), Single::from_int(5), 7);
  EXPECT_FALSE(plane().start_angle());
  EXPECT_FALSE(plane().end_angle());

  plane().set_point(100, 100);
  plane().set_start_angle(Single::from_int(1));
  plane().set_end_angle(Single::from_int(-2));
  draw_circle(plane(), Single::from_int(5), 7);
  EXPECT_TRUE(plane().start_angle());
  EXPECT_TRUE(plane().end_angle());

  // An empty slot draws about the last point: the centre of the previous circle.
  log().clear();
  plane().clear_circle_options();
  draw_circle(plane(), Single::from_int(5), -1);
  EXPECT_EQ(log().lines(), Lines{"A8h 100 100 r5 5 c7 f00 105 100 105 100"});
}

TEST_F(Drawing, ArcPixelsOfTheRoundBottomLieBelowTheCentre) {
  plane().set_point(320, 30);
  plane().set_start_angle(Single::from_float(3.14159f));
  plane().set_end_angle(Single::from_int(0));
  draw_circle(plane(), Single::from_int(7), 3);
  EXPECT_EQ(pixel(313, 30), 3);
  EXPECT_EQ(pixel(327, 30), 3);
  EXPECT_EQ(pixel(320, 37), 3);
  EXPECT_EQ(pixel(320, 23), 0);
  for (int y = 0; y < 30; ++y) {
    for (int x = 300; x < 340; ++x) ASSERT_EQ(pixel(x, y), 0) << x << "," << y;
  }
}

TEST_F(Drawing, PaintSeedOutsideTheViewportDoesNothing) {
  for (const Point seed : {Point{640, 10}, Point{-1, 10}, Point{10, 400}, Point{10, -1}}) {
    log().clear();
    plane().set_point(seed.x, seed.y);
    paint_region(plane(), 3, -1);
    EXPECT_TRUE(log().lines().empty());
    EXPECT_EQ(plane().last_point(), seed);
  }
  EXPECT_EQ(lit_pixel_count(), 0);
}

struct PaintCase {
  std::int16_t paint, border;
  const char* expected;
};

TEST_F(Drawing, PaintColoursAndTheHookVector) {
  const PaintCase cases[] = {
      {3, -1, "A9h 20 30 c3 b3 1600 0600"},
      {3, 7, "A9h 20 30 c3 b7 1600 0600"},
      {-1, -1, "A9h 20 30 c7 b7 1600 0600"},
      {259, 263, "A9h 20 30 c3 b7 1600 0600"},
  };
  for (const PaintCase& c : cases) {
    machine().interrupts().set_vector(kBiosHookVector, {0x1234, 0x5678});
    log().clear();
    plane().set_point(20, 30);
    paint_region(plane(), c.paint, c.border);
    EXPECT_EQ(log().lines(), Lines{c.expected});
    ASSERT_EQ(log().hook_vectors().size(), 1u);
    EXPECT_EQ(log().hook_vectors()[0], kReturnAtOnceHandler);
  }
}

TEST_F(Drawing, PaintFillsAnOutlineUpToItsBorder) {
  line({10, 10}, {30, 20}, 3, -1, 1);
  set_pixel(50, 15, 7);  // outside the outline
  plane().set_point(15, 15);
  paint_region(plane(), 3, -1);
  for (int y = 10; y <= 20; ++y) {
    for (int x = 10; x <= 30; ++x) ASSERT_EQ(pixel(x, y), 3) << x << "," << y;
  }
  EXPECT_EQ(pixel(9, 15), 0);
  EXPECT_EQ(pixel(31, 15), 0);
  EXPECT_EQ(pixel(50, 15), 7);
  EXPECT_EQ(lit_pixel_count(), 21 * 11 + 1);
}

}  // namespace
}  // namespace drops::screen
