// SPDX-License-Identifier: MIT
// Lines, boxes, circles, arcs and flood fills on the graphics plane, each taking its
// points from the plane's point slots and handing the pixels to one graphics BIOS call.
#pragma once

#include <cstdint>

#include "program/numeric/single.h"
#include "program/screen/graphics_plane.h"

namespace drops::screen {

// The Single nearest 2 pi, the largest angle magnitude accepted.
inline constexpr Single kTwoPi = Single::from_bits(0x40C90FDB);

// Circle flags of the BIOS call.
inline constexpr std::uint8_t kCircleArc = 0x05;
inline constexpr std::uint8_t kCircleStartRadiusLine = 0x02;
inline constexpr std::uint8_t kCircleEndRadiusLine = 0x08;
inline constexpr std::uint8_t kCircleEqualMagnitudes = 0x10;

// Between the first and the second point: mode 0 a straight line clipped to the viewport,
// mode 1 a box outline (four clipped lines), mode 2 a filled box cut to the viewport.
// Style -1 is solid. Any other mode raises RuntimeError{5}.
void draw_line(GraphicsPlane& plane, std::int16_t colour, std::int16_t style, std::int16_t mode);

// A circle, or an arc between the pending start and end angles, about the first point.
// RuntimeError{5} for a colour below -1, a radius with its sign bit set, or an angle
// magnitude above 2 pi; RuntimeError{6} for a radius that rounds beyond 32767.
void draw_circle(GraphicsPlane& plane, Single radius, std::int16_t colour);

// Flood fill from the first point up to pixels of the border colour (-1: the paint
// colour). A seed outside the viewport does nothing.
void paint_region(GraphicsPlane& plane, std::int16_t paint, std::int16_t border);

}  // namespace drops::screen
