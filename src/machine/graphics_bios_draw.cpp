// SPDX-License-Identifier: MIT
// Clear (A5h) and line or box (A7h): Bresenham lines and filled boxes drawn in row bands.
#include <algorithm>
#include <cstdlib>

#include "machine/graphics_bios.h"
#include "machine/machine.h"

namespace drops::machine {

namespace {

enum LineType : std::uint8_t { kLine = 0, kBoxOutline = 1, kFilledBox = 2 };

}  // namespace

PlaneRectangle GraphicsBios::cut_to_view(PlaneRectangle box) const {
  return PlaneRectangle{std::max(box.x1, view_.x1), std::max(box.y1, view_.y1),
                        std::min(box.x2, view_.x2), std::min(box.y2, view_.y2)};
}

void GraphicsBios::fill_box_banded(PlaneRectangle box, std::uint8_t colour) {
  if (box.empty()) return;
  const Cycles row_cycles =
      static_cast<Cycles>(box.x2 / 8 - box.x1 / 8 + 1) * machine_.costs().box_byte;
  const Cycles band_cycles = kBoxBandRows * row_cycles;
  for (int top = box.y1; top <= box.y2;) {
    // The bands that end before the next event are filled together with the band in which
    // the event falls, and charged as one amount; that band is then charged alone, so that
    // the event sees the bands above it filled and the rest not yet.
    const int rows_left = box.y2 - top + 1;
    const Cycles quiet = machine_.quiet_cycles();
    const int quiet_rows =
        quiet >= static_cast<Cycles>(rows_left) * row_cycles
            ? rows_left
            : std::min(static_cast<int>(whole_steps(quiet, band_cycles)) * kBoxBandRows, rows_left);
    const int rows = std::min(quiet_rows + kBoxBandRows, rows_left);
    vram_.fill_rows(page_drawn_, top, top + rows - 1, box.x1, box.x2, colour);
    if (quiet_rows > 0) machine_.charge(static_cast<Cycles>(quiet_rows) * row_cycles);
    if (rows > quiet_rows) machine_.charge(static_cast<Cycles>(rows - quiet_rows) * row_cycles);
    top += rows;
  }
}

Cycles GraphicsBios::draw_line(int x1, int y1, int x2, int y2, std::uint8_t colour,
                               std::uint16_t style_pattern) {
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int step_x = x1 < x2 ? 1 : -1, step_y = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  Cycles pixels = 0;
  for (int x = x1, y = y1;; ++pixels) {
    // The pattern runs from its top bit along the line, repeating every 16 pixels.
    if ((style_pattern >> (15 - (pixels & 15))) & 1) plot(x, y, colour);
    if (x == x2 && y == y2) return pixels + 1;
    const int twice_error = 2 * error;
    if (twice_error >= dy) {
      error += dy;
      x += step_x;
    }
    if (twice_error <= dx) {
      error += dx;
      y += step_y;
    }
  }
}

void GraphicsBios::clear(const ClearCall& call) {
  observe(call);
  machine_.charge(machine_.costs().bios_call);
  fill_box_banded(PlaneRectangle{}, 0);  // the whole page, whatever the view
}

void GraphicsBios::line(const LineCall& call) {
  observe(call);
  machine_.charge(machine_.costs().bios_call);
  const std::uint8_t colour = colour_bits(call.colour);
  const std::uint16_t pattern = call.style_switch == 1 ? call.style_pattern : 0xFFFF;
  const int left = std::min(call.x1, call.x2), right = std::max(call.x1, call.x2);
  const int top = std::min(call.y1, call.y2), bottom = std::max(call.y1, call.y2);
  Cycles pixels = 0;
  switch (call.type) {
    case kLine:
      pixels = draw_line(call.x1, call.y1, call.x2, call.y2, colour, pattern);
      break;
    case kBoxOutline:
      pixels = draw_line(left, top, right, top, colour, pattern) +
               draw_line(right, top, right, bottom, colour, pattern) +
               draw_line(right, bottom, left, bottom, colour, pattern) +
               draw_line(left, bottom, left, top, colour, pattern);
      break;
    case kFilledBox:
      fill_box_banded(cut_to_view(PlaneRectangle{left, top, right, bottom}), colour);
      return;
    default:  // no other type draws anything
      return;
  }
  machine_.charge(pixels * machine_.costs().line_pixel);
}

}  // namespace drops::machine
