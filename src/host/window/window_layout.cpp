// SPDX-License-Identifier: MIT
#include "host/window/window_layout.h"

#include <algorithm>

#include "machine/graphics_bios.h"

namespace drops::host {

namespace {

using machine::kScreenHeight;
using machine::kScreenWidth;

}  // namespace

PictureRect picture_rect(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  // Below 1x the picture is not shrunk by a fraction: it stays at 1x, cropped.
  const int scale = std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
  PictureRect rect;
  rect.width = kScreenWidth * scale;
  rect.height = kScreenHeight * scale;
  // Centred, rounded down (an odd pixel of slack goes right and below; an odd pixel cut
  // off comes off the left and the top).
  rect.x = (width - rect.width) / 2 - ((width - rect.width) % 2 != 0 && width < rect.width);
  rect.y = (height - rect.height) / 2 - ((height - rect.height) % 2 != 0 && height < rect.height);
  return rect;
}

int largest_scale(int width, int height) {
  return std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
}

}  // namespace drops::host
