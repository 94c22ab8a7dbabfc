// SPDX-License-Identifier: MIT
// Fill (A9h): a scanline span fill over 4-connected pixels. Pixels already reached are
// marked in a bitmap, so the fill passes through pixels that already have the paint
// colour and always ends. The bitmap is allocated at the first fill; the seed stack grows
// as a fill needs it (a few hundred seeds for a drawn shape) and is kept for the next.
#include <algorithm>

#include "machine/graphics_bios.h"
#include "machine/machine.h"

namespace drops::machine {

namespace {

constexpr int kPlanePixels = kScreenWidth * kScreenHeight;

}  // namespace

bool GraphicsBios::fill_open(int x, int y, std::uint8_t border) const {
  const int index = y * kScreenWidth + x;
  if ((fill_reached_[index / 8] >> (index & 7)) & 1) return false;
  return vram_.pixel(page_drawn_, x, y) != border;
}

void GraphicsBios::fill(const FillCall& call) {
  observe(call);
  machine_.charge(machine_.costs().bios_call);
  if (!view_.contains(call.x, call.y)) return;
  const std::uint8_t paint = colour_bits(call.paint_colour);
  const std::uint8_t border = colour_bits(call.border_colour);
  if (vram_.pixel(page_drawn_, call.x, call.y) == border) return;

  if (fill_reached_.empty()) fill_reached_.resize(kPlanePixels / 8);
  std::fill(fill_reached_.begin(), fill_reached_.end(), std::uint8_t{0});
  auto mark_reached = [&](int y, int x1, int x2) {
    for (int x = x1; x <= x2; ++x) {
      const int index = y * kScreenWidth + x;
      fill_reached_[index / 8] |= static_cast<std::uint8_t>(1 << (index & 7));
    }
  };

  // A seed is the left end of a run of open pixels next to a painted span; each pixel can be
  // such a seed at most once from the row above and once from the row below, plus the
  // first, so the stack holds at most twice the plane's pixels and the fill always ends.
  fill_stack_.clear();
  fill_stack_.push_back(FillSeed{call.x, call.y});
  // Pushes the left end of every run of open pixels in row y between x1 and x2.
  auto push_runs = [&](int y, int x1, int x2) {
    if (y < view_.y1 || y > view_.y2) return;
    bool in_run = false;
    for (int x = x1; x <= x2; ++x) {
      const bool open = fill_open(x, y, border);
      if (open && !in_run) {
        fill_stack_.push_back(FillSeed{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)});
      }
      in_run = open;
    }
  };

  while (!fill_stack_.empty()) {
    const FillSeed seed = fill_stack_.back();
    fill_stack_.pop_back();
    const int y = seed.y;
    if (!fill_open(seed.x, y, border)) continue;
    int left = seed.x, right = seed.x;
    while (left > view_.x1 && fill_open(left - 1, y, border)) --left;
    while (right < view_.x2 && fill_open(right + 1, y, border)) ++right;
    vram_.fill_span(page_drawn_, y, left, right, paint);
    mark_reached(y, left, right);
    push_runs(y - 1, left, right);
    push_runs(y + 1, left, right);
    // Charged span by span, so that timed events can see the fill in progress.
    machine_.charge(static_cast<Cycles>(right - left + 1) * machine_.costs().fill_pixel);
  }
}

}  // namespace drops::machine
