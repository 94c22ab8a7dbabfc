// SPDX-License-Identifier: MIT
// Shared helpers of the graphics BIOS tests: a fresh machine and pixel sets of page 0.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

#include "machine/machine.h"

namespace drops::machine::testing {

using Pixel = std::pair<int, int>;  // (x, y)
using PixelSet = std::set<Pixel>;

inline MachineConfig colours_config(bool sixteen) {
  MachineConfig config;
  config.sixteen_colours = sixteen;
  return config;
}

class GraphicsBiosTest : public ::testing::Test {
 protected:
  explicit GraphicsBiosTest(MachineConfig config = {})
      : machine_(std::make_unique<Machine>(std::move(config))) {}

  Machine& machine() { return *machine_; }
  GraphicsBios& bios() { return machine_->graphics(); }
  std::uint8_t pixel(int x, int y, int page = 0) const {
    return machine_->graphics().vram().pixel(page, x, y);
  }
  // Every pixel of the page that is not colour 0.
  PixelSet lit_pixels(int page = 0) const {
    PixelSet lit;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        if (pixel(x, y, page) != 0) lit.insert({x, y});
      }
    }
    return lit;
  }
  void box(int x1, int y1, int x2, int y2, std::uint8_t colour) {
    bios().line(LineCall{static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
                         static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2), colour, 2, 0,
                         0});
  }
  void line(int x1, int y1, int x2, int y2, std::uint8_t colour) {
    bios().line(LineCall{static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
                         static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2), colour, 0, 1,
                         0xFFFF});
  }

 private:
  std::unique_ptr<Machine> machine_;
};

}  // namespace drops::machine::testing
