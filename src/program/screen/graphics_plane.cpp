// SPDX-License-Identifier: MIT
#include "program/screen/graphics_plane.h"

#include "machine/machine.h"

namespace drops::screen {

namespace {

// Coordinates wrap as the 16-bit registers they live in.
std::int16_t wrap16(std::int32_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

}  // namespace

Point Viewport::centre() const {
  return {wrap16(x1 + (x2 - x1 + 1) / 2), wrap16(y1 + (y2 - y1 + 1) / 2)};
}

std::uint8_t GraphicsPlane::colour_argument(std::int16_t colour) const {
  if (colour == -1) return kForegroundColour;
  const auto byte = static_cast<std::uint8_t>(colour);  // modulo 256
  if (!sixteen_colours_) return byte & 0x07;
  return byte > 31 ? byte & 0x1F : byte;
}

void GraphicsPlane::set_viewport(const Viewport& viewport) {
  viewport_ = viewport;
  machine_.graphics().view({viewport_.x1, viewport_.y1, viewport_.x2, viewport_.y2, 0xFF, 0xFF});
}

void GraphicsPlane::reset_viewport() {
  set_viewport(Viewport{});
  last_point_ = viewport_.centre();
}

void GraphicsPlane::set_point(std::int16_t x, std::int16_t y) {
  machine_.charge(machine_.costs().service_call);
  first_slot_ = IntegerPair{x, y};
  clear_circle_options();
}

void GraphicsPlane::set_point_single(Single x, Single y) {
  machine_.charge(machine_.costs().service_call);
  first_slot_ = SinglePair{x, y};
  clear_circle_options();
}

void GraphicsPlane::set_second_point(std::int16_t x, std::int16_t y) {
  machine_.charge(machine_.costs().service_call);
  second_slot_ = IntegerPair{x, y};
  clear_circle_options();
}

void GraphicsPlane::set_start_angle(Single radians) {
  machine_.charge(machine_.costs().service_call);
  start_angle_ = radians;
}

void GraphicsPlane::set_end_angle(Single radians) {
  machine_.charge(machine_.costs().service_call);
  end_angle_ = radians;
}

void GraphicsPlane::clear_circle_options() {
  start_angle_.reset();
  end_angle_.reset();
}

std::int16_t GraphicsPlane::convert_coordinate(Single value) {
  machine_.charge(machine_.costs().single_convert);
  return wrap16(single_to_int32(value));  // low 16 bits, read as signed
}

Point GraphicsPlane::take_point(PointSlot& slot) {
  Point point;
  if (const auto* pair = std::get_if<IntegerPair>(&slot)) {
    point = {pair->x, pair->y};
  } else if (const auto* reals = std::get_if<SinglePair>(&slot)) {
    point = {convert_coordinate(reals->x), convert_coordinate(reals->y)};
  } else {
    return last_point_;
  }
  point = {wrap16(point.x + viewport_.origin_x), wrap16(point.y + viewport_.origin_y)};
  last_point_ = point;
  slot = std::monostate{};
  return point;
}

}  // namespace drops::screen
