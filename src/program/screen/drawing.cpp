// SPDX-License-Identifier: MIT
#include "program/screen/drawing.h"

#include <algorithm>
#include <cmath>

#include "machine/machine.h"
#include "program/numeric/runtime_error.h"

namespace drops::screen {

namespace {

constexpr std::uint8_t kLineType = 0;
constexpr std::uint8_t kFilledBoxType = 2;
constexpr std::uint16_t kSolidPattern = 0xFFFF;

std::int16_t wrap16(std::int32_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// Nearest integer of num / den (den != 0), halves away from zero.
std::int64_t divide_rounded(std::int64_t num, std::int64_t den) {
  if (den < 0) num = -num, den = -den;
  const std::int64_t twice = 2 * num + (num >= 0 ? den : -den);
  return twice / (2 * den);
}

// Nearest integer, ties to the even one; independent of the FPU's rounding mode.
std::int32_t round_to_even(double value) {
  const double below = std::floor(value);
  const double fraction = value - below;
  double result = below;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)) result = below + 1.0;
  return static_cast<std::int32_t>(result);
}

struct Segment {
  std::int32_t x1, y1, x2, y2;
};

// Cuts the segment at each edge of the viewport in turn: left, right, top, bottom. Each
// cut moves the endpoint lying beyond that edge onto it; false when both lie beyond one.
bool clip_to_viewport(Segment& s, const Viewport& view) {
  struct Edge {
    bool vertical;  // a line x = limit; otherwise y = limit
    bool beyond_is_less;
    std::int32_t limit;
  };
  const Edge edges[] = {{true, true, view.x1},
                        {true, false, view.x2},
                        {false, true, view.y1},
                        {false, false, view.y2}};
  for (const Edge& edge : edges) {
    auto beyond = [&](std::int32_t x, std::int32_t y) {
      const std::int32_t v = edge.vertical ? x : y;
      return edge.beyond_is_less ? v < edge.limit : v > edge.limit;
    };
    const bool first_beyond = beyond(s.x1, s.y1);
    const bool second_beyond = beyond(s.x2, s.y2);
    if (first_beyond && second_beyond) return false;
    if (!first_beyond && !second_beyond) continue;
    std::int32_t& moved_x = first_beyond ? s.x1 : s.x2;
    std::int32_t& moved_y = first_beyond ? s.y1 : s.y2;
    const std::int32_t kept_x = first_beyond ? s.x2 : s.x1;
    const std::int32_t kept_y = first_beyond ? s.y2 : s.y1;
    if (edge.vertical) {
      moved_y = static_cast<std::int32_t>(
          kept_y +
          divide_rounded(std::int64_t{moved_y - kept_y} * (edge.limit - kept_x), moved_x - kept_x));
      moved_x = edge.limit;
    } else {
      moved_x = static_cast<std::int32_t>(
          kept_x +
          divide_rounded(std::int64_t{moved_x - kept_x} * (edge.limit - kept_y), moved_y - kept_y));
      moved_y = edge.limit;
    }
  }
  return true;
}

void draw_clipped_line(GraphicsPlane& plane, Segment segment, std::uint8_t colour,
                       std::uint16_t pattern) {
  if (!clip_to_viewport(segment, plane.viewport())) return;
  plane.machine().graphics().line({wrap16(segment.x1), wrap16(segment.y1), wrap16(segment.x2),
                                   wrap16(segment.y2), colour, kLineType, 1, pattern});
}

void draw_filled_box(GraphicsPlane& plane, Point a, Point b, std::uint8_t colour) {
  const Viewport& view = plane.viewport();
  const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
  const int top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
  if (right < view.x1 || left > view.x2 || bottom < view.y1 || top > view.y2) return;
  plane.machine().graphics().line(
      {wrap16(std::max<int>(left, view.x1)), wrap16(std::max<int>(top, view.y1)),
       wrap16(std::min<int>(right, view.x2)), wrap16(std::min<int>(bottom, view.y2)), colour,
       kFilledBoxType, 0, kSolidPattern});
}

}  // namespace

void draw_line(GraphicsPlane& plane, std::int16_t colour, std::int16_t style, std::int16_t mode) {
  machine::Machine& machine = plane.machine();
  machine.charge(machine.costs().service_call);
  plane.begin_operation();
  const Point a = plane.take_first_point();
  const Point b = plane.take_second_point();
  const std::uint8_t colour_number = plane.colour_argument(colour);
  const std::uint16_t pattern = style == -1 ? kSolidPattern : static_cast<std::uint16_t>(style);
  switch (mode) {
    case 0:
      draw_clipped_line(plane, {a.x, a.y, b.x, b.y}, colour_number, pattern);
      break;
    case 1: {
      const Segment sides[] = {
          {a.x, a.y, b.x, a.y}, {b.x, a.y, b.x, b.y}, {b.x, b.y, a.x, b.y}, {a.x, b.y, a.x, a.y}};
      for (const Segment& side : sides) draw_clipped_line(plane, side, colour_number, pattern);
      break;
    }
    case 2:
      draw_filled_box(plane, a, b, colour_number);
      break;
    default:
      throw RuntimeError{5};
  }
}

namespace {

struct ArcEnd {
  Single magnitude;
  Point point;
};

// The endpoint of one end of an arc, and the magnitude of its angle; a negative angle
// sets that end's radius-line flag.
ArcEnd arc_end(machine::Machine& machine, std::optional<Single> angle, Single absent_magnitude,
               Point centre, std::int32_t radius, std::uint8_t radius_line_flag,
               std::uint8_t& flags) {
  if (!angle) return {absent_magnitude, {wrap16(centre.x + radius), centre.y}};
  Single magnitude = *angle;
  machine.charge(machine.costs().single_compare);
  if (compare(magnitude, Single{}) < 0) {
    magnitude = Single::from_bits(magnitude.bits() & 0x7FFF'FFFFu);
    flags |= radius_line_flag;
  }
  machine.charge(machine.costs().single_compare);
  if (compare(magnitude, kTwoPi) > 0) throw RuntimeError{5};
  const double radians = magnitude.reads_as_zero() ? 0.0 : magnitude.to_double();
  machine.charge(2 * (machine.costs().single_multiply + machine.costs().single_convert));
  const std::int32_t dx = round_to_even(radius * std::cos(radians));
  const std::int32_t dy = round_to_even(radius * std::sin(radians));
  return {magnitude, {wrap16(centre.x + dx), wrap16(centre.y - dy)}};
}

}  // namespace

void draw_circle(GraphicsPlane& plane, Single radius, std::int16_t colour) {
  machine::Machine& machine = plane.machine();
  machine.charge(machine.costs().service_call);
  plane.begin_operation();
  const Point centre = plane.take_first_point();
  if (colour < -1) throw RuntimeError{5};
  if (radius.sign_bit()) throw RuntimeError{5};
  machine.charge(machine.costs().single_convert);
  const std::int32_t r = single_to_int32(radius);
  if (r < 0 || r > 32767) throw RuntimeError{6};

  const std::uint8_t colour_number = plane.colour_argument(colour);
  std::uint8_t radius_lines = 0;
  const ArcEnd start = arc_end(machine, plane.start_angle(), Single{}, centre, r,
                               kCircleStartRadiusLine, radius_lines);
  const ArcEnd end =
      arc_end(machine, plane.end_angle(), kTwoPi, centre, r, kCircleEndRadiusLine, radius_lines);

  const bool equal_magnitudes = compare(start.magnitude, end.magnitude) == 0;
  std::uint8_t flags = radius_lines;
  if (start.point != end.point || equal_magnitudes) {
    flags |= kCircleArc | (equal_magnitudes ? kCircleEqualMagnitudes : 0);
  }
  const auto r16 = static_cast<std::int16_t>(r);
  machine.graphics().circle({centre.x, centre.y, r16, r16, colour_number, flags, start.point.x,
                             start.point.y, end.point.x, end.point.y});

  // A negative end angle leaves both options pending; otherwise they are used up.
  if (!(radius_lines & kCircleEndRadiusLine)) plane.clear_circle_options();
}

void paint_region(GraphicsPlane& plane, std::int16_t paint, std::int16_t border) {
  machine::Machine& machine = plane.machine();
  machine.charge(machine.costs().service_call);
  plane.begin_operation();
  const Point seed = plane.take_first_point();
  // The scratch area is the services' fixed fill work area (4096 bytes, far above the
  // 18 bytes the fill needs), so reserving it cannot fail and there is no error 7 here.
  if (!plane.viewport().contains(seed.x, seed.y)) return;
  const std::uint8_t paint_colour = plane.colour_argument(paint);
  const std::uint8_t border_colour = plane.colour_argument(border == -1 ? paint : border);
  machine.dos().set_vector(kBiosHookVector, kReturnAtOnceHandler);
  machine.graphics().fill({seed.x, seed.y, paint_colour, border_colour,
                           static_cast<std::uint16_t>(kFillWorkAreaOffset + kFillWorkAreaBytes),
                           kFillWorkAreaOffset});
}

}  // namespace drops::screen
