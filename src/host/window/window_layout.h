// SPDX-License-Identifier: MIT
// Where the 640 x 400 picture goes in the window: square pixels, the largest whole
// multiple that fits, centred, the rest black. A window smaller than the picture shows it
// at 1x, centred and cropped (x or y is then negative).
#pragma once

namespace drops::host {

struct PictureRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PictureRect&) const = default;
};

// The picture in an output of `width` x `height` pixels.
PictureRect picture_rect(int width, int height);

// The largest whole scale whose window fits in `width` x `height` (the usable desktop
// less the window's frame), at least 1.
int largest_scale(int width, int height);

}  // namespace drops::host
