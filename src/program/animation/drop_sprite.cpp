// SPDX-License-Identifier: MIT
#include "program/animation/drop_sprite.h"

#include "program/screen/drawing.h"

namespace drops::animation {

namespace {

constexpr std::int16_t kDropColour = 3;
constexpr std::int16_t kHighlightColour = 7;
constexpr std::int16_t kBlankColour = 0;
constexpr std::int16_t kSolid = -1;
constexpr std::int16_t kStraightLine = 0;
constexpr std::int16_t kFilledBox = 2;
constexpr std::int16_t kBorderIsPaint = -1;

void set_box(screen::GraphicsPlane& plane) {
  plane.set_point(kDropBoxTopLeft.x, kDropBoxTopLeft.y);
  plane.set_second_point(kDropBoxBottomRight.x, kDropBoxBottomRight.y);
}

// A highlight arc about the drop's centre, from angle 5 to angle 0: the lower right.
void draw_highlight(screen::GraphicsPlane& plane, std::int32_t radius) {
  plane.set_point(320, 30);
  plane.set_start_angle(Single::from_int(5));
  plane.set_end_angle(Single::from_int(0));
  screen::draw_circle(plane, Single::from_int(radius), kHighlightColour);
}

}  // namespace

void build_drop_sprite(screen::GraphicsPlane& plane, screen::ImageArray& drop_image,
                       screen::ImageArray& blank_image) {
  // The round bottom: the lower half of radius 7 about (320, 30), from 3.14159 to 0.
  plane.set_point(320, 30);
  plane.set_start_angle(Single::from_float(3.14159f));
  plane.set_end_angle(Single::from_int(0));
  screen::draw_circle(plane, Single::from_int(7), kDropColour);

  // The flanks up to the tip (320, 9).
  plane.set_point(313, 30);
  plane.set_second_point(320, 9);
  screen::draw_line(plane, kDropColour, kSolid, kStraightLine);
  plane.set_point(320, 9);
  plane.set_second_point(327, 30);
  screen::draw_line(plane, kDropColour, kSolid, kStraightLine);

  // The body, from a seed on the undrawn chord of the round bottom.
  plane.set_point(320, 30);
  screen::paint_region(plane, kDropColour, kBorderIsPaint);

  draw_highlight(plane, 4);
  draw_highlight(plane, 5);

  set_box(plane);
  screen::get_block(plane, drop_image, 0);
  set_box(plane);
  screen::draw_line(plane, kBlankColour, kSolid, kFilledBox);
  set_box(plane);
  screen::get_block(plane, blank_image, 0);
}

}  // namespace drops::animation
