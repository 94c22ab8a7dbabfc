// SPDX-License-Identifier: MIT
// Circle or arc (A8h): an integer midpoint circle (a midpoint ellipse when the two radii
// differ); an arc is the run of the outline's pixels from the one nearest the start point
// counter-clockwise on the screen to the one nearest the end point.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "machine/graphics_bios.h"
#include "machine/machine.h"

namespace drops::machine {

namespace {

enum CircleFlag : std::uint8_t { kStartRadiusLine = 0x02, kArc = 0x05, kEndRadiusLine = 0x08 };

// An offset from the centre with v upwards, so that angles grow counter-clockwise on the
// screen (screen y grows downwards).
struct Offset {
  std::int64_t u = 0, v = 0;
  bool operator==(const Offset&) const = default;
};

std::int64_t cross(Offset a, Offset b) {
  return a.u * b.v - a.v * b.u;
}
std::int64_t dot(Offset a, Offset b) {
  return a.u * b.u + a.v * b.v;
}

// 0 when the counter-clockwise turn from `from` to `to` is less than half a turn, 1 when
// it is half a turn or more.
int half_turn(Offset from, Offset to) {
  const std::int64_t turn = cross(from, to);
  return turn > 0 || (turn == 0 && dot(from, to) > 0) ? 0 : 1;
}

// Whether turning counter-clockwise from `from`, `a` comes no later than `b`. Exact.
bool turn_no_later(Offset from, Offset a, Offset b) {
  const int half_a = half_turn(from, a), half_b = half_turn(from, b);
  if (half_a != half_b) return half_a < half_b;
  return cross(a, b) >= 0;
}

// Each pixel of the outline once, as an offset (x right, y down) from the centre.
template <class Visit>
void for_each_outline_pixel(int radius_x, int radius_y, Visit visit) {
  if (radius_x < 0 || radius_y < 0) return;
  if (radius_x == 0 || radius_y == 0) {  // a point or a straight segment
    for (int x = -radius_x; x <= radius_x; ++x) {
      for (int y = -radius_y; y <= radius_y; ++y) visit(x, y);
    }
    return;
  }
  if (radius_x == radius_y) {
    // One octant, x from 0 while x <= y, mirrored eight ways without repeats.
    int x = 0, y = radius_x, decision = 1 - radius_x;
    while (x <= y) {
      if (x == 0) {
        visit(0, y), visit(0, -y), visit(y, 0), visit(-y, 0);
      } else if (x == y) {
        visit(x, x), visit(-x, x), visit(x, -x), visit(-x, -x);
      } else {
        visit(x, y), visit(-x, y), visit(x, -y), visit(-x, -y);
        visit(y, x), visit(-y, x), visit(y, -x), visit(-y, -x);
      }
      if (decision < 0) {
        decision += 2 * x + 3;
      } else {
        decision += 2 * (x - y) + 5;
        --y;
      }
      ++x;
    }
    return;
  }
  // Midpoint ellipse, decisions scaled by 4 to stay in integers; one quadrant mirrored.
  auto visit_mirrored = [&](std::int64_t x64, std::int64_t y64) {
    const int x = static_cast<int>(x64), y = static_cast<int>(y64);
    if (x == 0) {
      visit(0, y), visit(0, -y);
    } else if (y == 0) {
      visit(x, 0), visit(-x, 0);
    } else {
      visit(x, y), visit(-x, y), visit(x, -y), visit(-x, -y);
    }
  };
  const std::int64_t a2 = std::int64_t{radius_x} * radius_x;
  const std::int64_t b2 = std::int64_t{radius_y} * radius_y;
  std::int64_t x = 0, y = radius_y;
  std::int64_t decision = 4 * b2 - 4 * a2 * radius_y + a2;
  while (b2 * x < a2 * y) {  // the slope is shallower than -1: step x
    visit_mirrored(x, y);
    ++x;
    if (decision < 0) {
      decision += 8 * b2 * x + 4 * b2;
    } else {
      --y;
      decision += 8 * b2 * x - 8 * a2 * y + 4 * b2;
    }
  }
  decision = b2 * (2 * x + 1) * (2 * x + 1) - 4 * a2 * b2 + 4 * a2 * (y - 1) * (y - 1);
  while (y >= 0) {  // steeper: step y
    visit_mirrored(x, y);
    --y;
    if (decision > 0) {
      decision += -8 * a2 * y + 4 * a2;
    } else {
      ++x;
      decision += 8 * b2 * x - 8 * a2 * y + 4 * a2;
    }
  }
}

// The outline pixel nearest a point. Of two equally near, the start takes the one before
// the point (clockwise of it) and the end the one after, so an arc keeps both.
class NearestPixel {
 public:
  NearestPixel(Offset point, bool prefer_after) : point_(point), prefer_after_(prefer_after) {}

  void consider(Offset pixel) {
    const std::int64_t du = pixel.u - point_.u, dv = pixel.v - point_.v;
    const std::int64_t distance = du * du + dv * dv;
    const std::int64_t side = cross(point_, pixel);
    const int rank = (prefer_after_ ? side > 0 : side < 0) ? 0 : 1;
    if (!found_ || distance < distance_ || (distance == distance_ && rank < rank_)) {
      found_ = true, best_ = pixel, distance_ = distance, rank_ = rank;
    }
  }
  Offset best() const { return best_; }

 private:
  Offset point_;
  bool prefer_after_;
  bool found_ = false;
  Offset best_{};
  std::int64_t distance_ = 0;
  int rank_ = 0;
};

}  // namespace

const GraphicsBios::Outline& GraphicsBios::outline(int radius, int phase) {
  const auto index = static_cast<std::size_t>((radius - 1) * 8 + phase);
  if (outlines_.size() <= index) outlines_.resize(index + 1);
  Outline& found = outlines_[index];
  if (found.found) return found;
  // Pixel columns from the start of the centre's byte, moved right by whole bytes so that
  // every column is positive; each pixel's bit joins the mask of its byte.
  constexpr int kShift = (kOutlineRadiusLimit + 7) / 8 * 8;
  std::vector<GraphicsVram::ByteMask> bits;
  for_each_outline_pixel(radius, radius, [&](int x, int y) {
    const int column = phase + x + kShift;
    bits.push_back({y * kPlaneBytesPerRow + column / 8 - kShift / 8,
                    static_cast<std::uint8_t>(0x80 >> (column & 7))});
    ++found.pixels;
  });
  std::sort(bits.begin(), bits.end(),
            [](const auto& a, const auto& b) { return a.offset < b.offset; });
  for (const GraphicsVram::ByteMask& bit : bits) {
    if (!found.masks.empty() && found.masks.back().offset == bit.offset) {
      found.masks.back().mask |= bit.mask;
    } else {
      found.masks.push_back(bit);
    }
  }
  found.found = true;
  return found;
}

void GraphicsBios::circle(const CircleCall& call) {
  observe(call);
  machine_.charge(machine_.costs().bios_call);
  const std::uint8_t colour = colour_bits(call.colour);
  const int cx = call.centre_x, cy = call.centre_y;
  const int rx = call.radius_x, ry = call.radius_y;
  // Every pixel of the outline is stepped and charged; those in the view are set, all at
  // once (they share the colour, so their order does not matter).
  Cycles pixels = 0;
  circle_pixels_.clear();
  auto draw = [&](int x, int y) {
    if (view_.contains(cx + x, cy + y)) {
      circle_pixels_.push_back(
          {static_cast<std::int16_t>(cx + x), static_cast<std::int16_t>(cy + y)});
    }
    ++pixels;
  };

  const bool degenerate = rx <= 0 || ry <= 0;  // no outline to cut an arc from
  const bool whole = (call.flags & kArc) != kArc || degenerate;
  const PlaneRectangle box{cx - rx, cy - ry, cx + rx, cy + ry};
  if (whole && rx == ry && rx > 0 && rx <= kOutlineRadiusLimit && view_.contains(box.x1, box.y1) &&
      view_.contains(box.x2, box.y2) && PlaneRectangle{}.contains(box.x1, box.y1) &&
      PlaneRectangle{}.contains(box.x2, box.y2)) {
    // A whole circle in the view: every pixel of its outline is set, and its outline
    // reaches the box on all four sides.
    const Outline& shape = outline(rx, cx & 7);
    vram_.set_byte_masks(page_drawn_, cy * kPlaneBytesPerRow + cx / 8, shape.masks, box.x1, box.y1,
                         box.x2, box.y2, colour);
    pixels = shape.pixels;
  } else if (whole) {
    for_each_outline_pixel(rx, ry, draw);
  } else {
    const Offset start{call.start_x - cx, cy - call.start_y};
    const Offset end{call.end_x - cx, cy - call.end_y};
    NearestPixel first(start, false), last(end, true);
    for_each_outline_pixel(rx, ry, [&](int x, int y) {
      first.consider(Offset{x, -y});
      last.consider(Offset{x, -y});
    });
    const Offset from = first.best(), to = last.best();
    if (from == to) {
      // One pixel when the end lies less than half a turn after the start, else all.
      const bool short_arc = half_turn(start, end) == 0 || start == end;
      if (short_arc) {
        draw(static_cast<int>(from.u), static_cast<int>(-from.v));
      } else {
        for_each_outline_pixel(rx, ry, draw);
      }
    } else {
      for_each_outline_pixel(rx, ry, [&](int x, int y) {
        if (turn_no_later(from, Offset{x, -y}, to)) draw(x, y);
      });
    }
  }

  vram_.set_pixels(page_drawn_, circle_pixels_, colour);

  Cycles line_pixels = 0;
  if (call.flags & kStartRadiusLine) {
    line_pixels += draw_line(cx, cy, call.start_x, call.start_y, colour, 0xFFFF);
  }
  if (call.flags & kEndRadiusLine) {
    line_pixels += draw_line(cx, cy, call.end_x, call.end_y, colour, 0xFFFF);
  }
  machine_.charge(pixels * machine_.costs().circle_pixel +
                  line_pixels * machine_.costs().line_pixel);
}

}  // namespace drops::machine
