// SPDX-License-Identifier: MIT
// The drop shape: drawn once at the top centre of the plane, captured into drop_image,
// painted over with colour 0 and captured again into blank_image.
#pragma once

#include "program/screen/graphics_plane.h"
#include "program/screen/image_block.h"

namespace drops::animation {

// The capture box, corners inclusive: 15 x 33 pixels.
inline constexpr screen::Point kDropBoxTopLeft{313, 5};
inline constexpr screen::Point kDropBoxBottomRight{327, 37};

// Draws the drop, captures it, blanks the box and captures the blank, in that order;
// leaves the box blank on the plane.
void build_drop_sprite(screen::GraphicsPlane& plane, screen::ImageArray& drop_image,
                       screen::ImageArray& blank_image);

}  // namespace drops::animation
