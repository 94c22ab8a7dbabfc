// SPDX-License-Identifier: MIT
// Screen services at full speed: a drop put, a whole-screen clear, a fill of the whole
// plane and a ring.
#include <benchmark/benchmark.h>

#include "machine/machine.h"
#include "program/animation/drop_sprite.h"
#include "program/screen/drawing.h"
#include "program/screen/image_block.h"
#include "program/screen/screen.h"

namespace drops {
namespace {

struct ScreenBench {
  machine::Machine machine;
  screen::Screen screen{machine};
  ScreenBench() {
    screen.set_up_graphics();
    screen::clear_screen(screen, -1);
  }
  screen::GraphicsPlane& plane() { return screen.graphics(); }
};

void BM_PutBlockDrop(benchmark::State& state) {
  ScreenBench bench;
  screen::ImageArray drop_image, blank_image;
  animation::build_drop_sprite(bench.plane(), drop_image, blank_image);
  const Single x = Single::from_int(313), y = Single::from_int(200);
  for (auto _ : state) {
    bench.plane().set_point_single(x, y);
    screen::put_block(bench.plane(), drop_image, 0, 3);
  }
}
BENCHMARK(BM_PutBlockDrop);

void BM_ClearScreen(benchmark::State& state) {
  ScreenBench bench;
  for (auto _ : state) screen::clear_screen(bench.screen, -1);
}
BENCHMARK(BM_ClearScreen);

void BM_PaintWholePlane(benchmark::State& state) {
  ScreenBench bench;
  std::int16_t colour = 3;
  for (auto _ : state) {
    bench.plane().set_point(320, 200);
    screen::paint_region(bench.plane(), colour, -1);
    colour = colour == 3 ? 5 : 3;
  }
}
BENCHMARK(BM_PaintWholePlane);

void BM_DrawCircle(benchmark::State& state) {
  ScreenBench bench;
  const Single radius = Single::from_int(5);
  for (auto _ : state) {
    bench.plane().set_point(320, 380);
    screen::draw_circle(bench.plane(), radius, -1);
  }
}
BENCHMARK(BM_DrawCircle);

}  // namespace
}  // namespace drops
