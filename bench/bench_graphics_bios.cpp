// SPDX-License-Identifier: MIT
// The graphics BIOS's longest calls: a fill of the whole screen, a full clear, and the
// block row writes of one falling drop.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "machine/machine.h"

namespace drops::machine {
namespace {

void BM_FillWholeScreen(benchmark::State& state) {
  auto machine = std::make_unique<Machine>();
  GraphicsBios& bios = machine->graphics();
  std::uint8_t paint = 1;
  for (auto _ : state) {
    bios.fill(FillCall{320, 200, paint, 15, 0, 0});
    paint = static_cast<std::uint8_t>(paint % 7 + 1);
  }
  state.SetItemsProcessed(state.iterations() * kScreenWidth * kScreenHeight);
}
BENCHMARK(BM_FillWholeScreen);

// A comb of one-pixel teeth: hundreds of thousands of short spans.
void BM_FillComb(benchmark::State& state) {
  auto machine = std::make_unique<Machine>();
  GraphicsBios& bios = machine->graphics();
  for (int x = 0; x < kScreenWidth; x += 2) {
    const auto top = static_cast<std::int16_t>(x % 4 ? 0 : 1);
    bios.line(LineCall{static_cast<std::int16_t>(x), top, static_cast<std::int16_t>(x),
                       static_cast<std::int16_t>(top + 398), 4, 0, 1, 0xFFFF});
  }
  std::uint8_t paint = 1;
  for (auto _ : state) {
    bios.fill(FillCall{1, 200, paint, 4, 0, 0});
    paint = static_cast<std::uint8_t>(paint == 1 ? 2 : 1);
  }
}
BENCHMARK(BM_FillComb);

void BM_ClearWholeScreen(benchmark::State& state) {
  auto machine = std::make_unique<Machine>();
  GraphicsBios& bios = machine->graphics();
  for (auto _ : state) bios.clear();
  state.SetBytesProcessed(state.iterations() * kPlaneBytes * kPlanes);
}
BENCHMARK(BM_ClearWholeScreen);

// 33 rows of a 15-pixel block, as each step of a fall draws them.
void BM_BlockWriteDropRows(benchmark::State& state) {
  auto machine = std::make_unique<Machine>();
  GraphicsBios& bios = machine->graphics();
  std::vector<std::uint8_t> row(324, 0x5A);
  row[0] = 15, row[1] = 0, row[2] = 1, row[3] = 0;
  for (auto _ : state) {
    for (std::int16_t y = 30; y < 63; ++y) {
      bios.block_write(BlockWriteCall{313, y, 0, 0, 324, 0, 0, 0, 0, row});
    }
  }
  state.SetItemsProcessed(state.iterations() * 33);
}
BENCHMARK(BM_BlockWriteDropRows);

}  // namespace
}  // namespace drops::machine
