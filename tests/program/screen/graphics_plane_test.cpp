// SPDX-License-Identifier: MIT
// Colour arguments, the point slots, taking a point and the circle options.
#include <gtest/gtest.h>

#include "program/numeric/runtime_error.h"
#include "program/screen/screen.h"
#include "screen_test_support.h"

namespace drops::screen {
namespace {

using testing::machine_config;

using testing::error_of;

struct ColourCase {
  std::int16_t argument;
  std::uint8_t sixteen_colour_result;
  std::uint8_t eight_colour_result;
};

TEST(GraphicsPlaneColours, ArgumentRuleOnBothPlanes) {
  const ColourCase cases[] = {
      {-1, 7, 7},  {0, 0, 0},   {3, 3, 3},   {7, 7, 7},    {8, 8, 0},
      {15, 15, 7}, {31, 31, 7}, {32, 0, 0},  {47, 15, 7},  {255, 31, 7},
      {256, 0, 0}, {259, 3, 3}, {-2, 30, 6}, {-256, 0, 0}, {-32768, 0, 0},
  };
  for (const bool sixteen : {true, false}) {
    machine::Machine machine(machine_config(sixteen));
    GraphicsPlane plane(machine);
    plane.set_up();
    ASSERT_EQ(plane.sixteen_colours(), sixteen);
    for (const ColourCase& c : cases) {
      EXPECT_EQ(plane.colour_argument(c.argument),
                sixteen ? c.sixteen_colour_result : c.eight_colour_result)
          << "colour " << c.argument << (sixteen ? " on 16 colours" : " on 8 colours");
    }
  }
}

class PointSlots : public testing::PlaneTest {};

struct SinglePointCase {
  float x, y;
  Point taken;
};

TEST_F(PointSlots, SingleCoordinatesRoundToEvenAndKeepTheLow16Bits) {
  const SinglePointCase cases[] = {
      {319.5f, 30.5f, {320, 30}},
      {320.5f, 29.5f, {320, 30}},
      {-0.5f, 0.0f, {0, 0}},
      {-1.5f, 2.5f, {-2, 2}},
      {0.49999997f, -0.5f, {0, 0}},
      {32767.0f, -32768.0f, {32767, -32768}},
      {32768.0f, 65535.0f, {-32768, -1}},
      {65536.0f, 1.0e9f, {0, -13824}},
      {2147483520.0f, -2147483648.0f, {-128, 0}},
  };
  for (const SinglePointCase& c : cases) {
    plane().set_point_single(Single::from_float(c.x), Single::from_float(c.y));
    EXPECT_EQ(plane().take_first_point(), c.taken) << c.x << ", " << c.y;
    EXPECT_EQ(plane().last_point(), c.taken);
    EXPECT_TRUE(plane().first_slot_empty());
  }
}

TEST_F(PointSlots, CoordinatesBeyond32BitsFailWhenTakenNotWhenSet) {
  for (const float far : {3.0e9f, -3.0e9f, 2147483648.0f}) {
    plane().set_point_single(Single::from_float(10.0f), Single::from_float(far));
    EXPECT_EQ(error_of([&] { plane().take_first_point(); }), 6) << far;
  }
  // An infinite coordinate is an overflow as well.
  plane().set_point_single(Single::from_bits(0x7F800000), Single::from_float(1.0f));
  EXPECT_EQ(error_of([&] { plane().take_first_point(); }), 6);
}

TEST_F(PointSlots, EmptySlotGivesTheLastPointAndTakingMovesIt) {
  EXPECT_EQ(plane().take_first_point(), (Point{320, 200}));  // set-up leaves the centre
  plane().set_point(1, 2);
  plane().set_point(3, 4);  // replaces the pair
  plane().set_second_point(5, 6);
  EXPECT_EQ(plane().take_first_point(), (Point{3, 4}));
  EXPECT_EQ(plane().take_second_point(), (Point{5, 6}));
  EXPECT_EQ(plane().last_point(), (Point{5, 6}));
  EXPECT_EQ(plane().take_first_point(), (Point{5, 6}));
  EXPECT_EQ(plane().take_second_point(), (Point{5, 6}));
}

TEST_F(PointSlots, OriginOffsetIsAddedToEveryPointTaken) {
  plane().set_viewport({0, 0, 639, 399, 10, -20});
  plane().set_point(100, 100);
  plane().set_point_single(Single::from_float(1.5f), Single::from_float(0.0f));
  EXPECT_EQ(plane().take_first_point(), (Point{12, -20}));
  plane().set_second_point(32767, 0);
  EXPECT_EQ(plane().take_second_point(), (Point{-32759, -20}));  // 16-bit wrap
}

TEST_F(PointSlots, EveryPointSetterCancelsThePendingAngles) {
  const std::function<void()> setters[] = {
      [&] { plane().set_point(1, 1); },
      [&] { plane().set_point_single(Single::from_int(1), Single::from_int(1)); },
      [&] { plane().set_second_point(1, 1); },
  };
  for (const auto& setter : setters) {
    plane().set_start_angle(Single::from_int(5));
    plane().set_end_angle(Single::from_int(0));
    ASSERT_TRUE(plane().start_angle() && plane().end_angle());
    setter();
    EXPECT_FALSE(plane().start_angle());
    EXPECT_FALSE(plane().end_angle());
  }
  // The angle setters only store: they leave the slots alone.
  plane().set_point(7, 8);
  plane().set_start_angle(Single::from_int(1));
  EXPECT_EQ(plane().take_first_point(), (Point{7, 8}));
}

TEST_F(PointSlots, SettersOnlyStoreAndDrawNothing) {
  plane().set_point_single(Single::from_float(3.0e9f), Single::from_float(0.0f));
  plane().set_second_point(1, 1);
  plane().set_start_angle(Single::from_bits(0x7F800000));
  EXPECT_TRUE(log().lines().empty());
  EXPECT_EQ(plane().last_point(), (Point{320, 200}));
}

}  // namespace
}  // namespace drops::screen
