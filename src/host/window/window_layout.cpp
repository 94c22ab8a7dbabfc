#include "host/window/window_layout.h"

#include <algorithm>

#include "platform/graphics_bios.h"

namespace drops::host {

namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

}  // namespace

PictureRect picture_rect(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const int scale = std::min(width / kScreenWidth, height / kScreenHeight);
  PictureRect rect;
  if (scale >= 1) {
    rect.width = kScreenWidth * scale;
    rect.height = kScreenHeight * scale;
  } else if (width * kScreenHeight <= height * kScreenWidth) {
    // Narrower than 16:10: the width decides.
    rect.width = width;
    rect.height = std::max(1, width * kScreenHeight / kScreenWidth);
  } else {
    rect.height = height;
    rect.width = std::max(1, height * kScreenWidth / kScreenHeight);
  }
  rect.x = (width - rect.width) / 2;
  rect.y = (height - rect.height) / 2;
  return rect;
}

int largest_scale(int width, int height) {
  return std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
}

}  // namespace drops::host
