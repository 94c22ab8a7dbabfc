// The whole run in this process at full speed with no outputs, and the floors that
// bench/run holds every figure against: plain memsets of as many pages as the run clears
// (and copies of as many block rows as it draws), and the least work each measured call
// must do (a memset or memcpy of the same bytes, a bare add).
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "animation/drop_sprite.h"
#include "animation/test_module.h"
#include "lifetime/program.h"
#include "platform/machine.h"
#include "screen/drawing.h"
#include "screen/image_block.h"
#include "screen/screen.h"

namespace drops {
namespace {

// A machine as `drops --headless --keys '' > file` has it: no key ever comes, and the
// report of the stop at the 395th landing goes to a redirected standard output.
platform::MachineConfig full_run_config() {
  platform::MachineConfig config;
  config.stdout_is_console = false;
  return config;
}

int run_whole_program(platform::Machine& machine) {
  machine.keyboard().close_input();
  return lifetime::run_program(machine, animation::run_test_module);
}

bool is_whole_plane_clear(const platform::GraphicsCall& call) {
  const auto* line = std::get_if<platform::LineCall>(&call);
  return line && line->type == 2 && line->x1 == 0 && line->y1 == 0 && line->x2 == 639 &&
         line->y2 == 399;
}

// What one whole run draws, counted once on a run of its own: its clear_screen calls (each
// makes one whole-plane box call) and its block rows (a block write call each while the
// calls are watched).
struct RunWork {
  int clears = 0;
  int block_rows = 0;
};
const RunWork& work_of_a_run() {
  static const RunWork work = [] {
    auto machine = std::make_unique<platform::Machine>(full_run_config());
    RunWork counted;
    machine->graphics().set_call_observer([&counted](const platform::GraphicsCall& call) {
      counted.clears += is_whole_plane_clear(call);
      counted.block_rows += std::holds_alternative<platform::BlockWriteCall>(call);
    });
    run_whole_program(*machine);
    return counted;
  }();
  return work;
}

void BM_FullRun(benchmark::State& state) {
  for (auto _ : state) {
    auto machine = std::make_unique<platform::Machine>(full_run_config());
    benchmark::DoNotOptimize(run_whole_program(*machine));
  }
  state.counters["clears"] = work_of_a_run().clears;
  state.counters["block_rows"] = work_of_a_run().block_rows;
}
BENCHMARK(BM_FullRun)->Unit(benchmark::kMillisecond);

// Bytes of one graphics page: four planes of 80 x 400 bytes.
constexpr std::size_t kPageBytes = platform::kPlanes * platform::kPlaneBytes;
// Bytes of the text plane: codes and attributes of 80 x 25 cells, a word each.
constexpr std::size_t kTextBytes = 2 * 2 * 80 * 25;

// The floor of a clear: a memset of the page and the text plane.
void BM_Floor_ClearMemset(benchmark::State& state) {
  std::vector<std::uint8_t> page(kPageBytes), text(kTextBytes);
  std::uint8_t value = 0;
  for (auto _ : state) {
    std::memset(page.data(), value, page.size());
    std::memset(text.data(), value, text.size());
    benchmark::ClobberMemory();
    value ^= 1;
  }
  state.SetBytesProcessed(state.iterations() * (kPageBytes + kTextBytes));
}
BENCHMARK(BM_Floor_ClearMemset);

// The floors of the whole run, plain C++ on plain buffers: a memset of a page and of the
// text plane for each of its clears, and then also a copy of each of its block rows (the
// drop's 15 pixels: two bytes on each of the four planes) down the fall's positions.
void full_run_floor(benchmark::State& state, bool copy_block_rows) {
  const RunWork& work = work_of_a_run();
  std::vector<std::uint8_t> page(kPageBytes), text(kTextBytes);
  const std::array<std::uint8_t, 4 * 2> row{0x01, 0x80, 0x03, 0xC0, 0x07, 0xE0, 0x0F, 0xF0};
  constexpr int kDropRows = 33;
  std::uint8_t value = 0;
  for (auto _ : state) {
    for (int i = 0; i < work.clears; ++i) {
      std::memset(page.data(), value, page.size());
      std::memset(text.data(), value, text.size());
      benchmark::ClobberMemory();
    }
    for (int i = 0; copy_block_rows && i < work.block_rows; ++i) {
      const int y = 30 + (i / kDropRows) % 15 * 21 + i % kDropRows;
      for (int plane = 0; plane < platform::kPlanes; ++plane) {
        std::memcpy(&page[plane * platform::kPlaneBytes + y * 80 + 39], &row[2 * plane], 2);
      }
      benchmark::ClobberMemory();
    }
    value ^= 1;
  }
  state.counters["clears"] = work.clears;
  state.counters["block_rows"] = copy_block_rows ? work.block_rows : 0;
}
void BM_Floor_FullRunMemsets(benchmark::State& state) {
  full_run_floor(state, /*copy_block_rows=*/false);
}
BENCHMARK(BM_Floor_FullRunMemsets)->Unit(benchmark::kMillisecond);
void BM_Floor_FullRunMemsetsAndBlockRows(benchmark::State& state) {
  full_run_floor(state, /*copy_block_rows=*/true);
}
BENCHMARK(BM_Floor_FullRunMemsetsAndBlockRows)->Unit(benchmark::kMillisecond);

// The floor of a whole-plane fill or a BIOS clear: a memset of the page.
void BM_Floor_PageMemset(benchmark::State& state) {
  std::vector<std::uint8_t> page(kPageBytes);
  std::uint8_t value = 0;
  for (auto _ : state) {
    std::memset(page.data(), value, page.size());
    benchmark::ClobberMemory();
    value ^= 1;
  }
  state.SetBytesProcessed(state.iterations() * kPageBytes);
}
BENCHMARK(BM_Floor_PageMemset);

// The floor of putting the drop (15 x 33 pixels): its 264 pixel bytes copied into the
// page, two bytes per plane row, 33 rows of four planes.
void BM_Floor_DropBlockCopy(benchmark::State& state) {
  std::vector<std::uint8_t> page(kPageBytes);
  std::array<std::uint8_t, 33 * 4 * 2> block{};
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i);
  for (auto _ : state) {
    const std::uint8_t* in = block.data();
    for (int row = 0; row < 33; ++row) {
      for (int plane = 0; plane < platform::kPlanes; ++plane, in += 2) {
        std::memcpy(&page[plane * platform::kPlaneBytes + (200 + row) * 80 + 39], in, 2);
      }
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Floor_DropBlockCopy);

// The floor of a splash ring of radius 5: setting its pixels, found once from the
// ring the circle service draws, straight into the page's planes.
void BM_Floor_RingPixels(benchmark::State& state) {
  std::vector<std::pair<int, int>> pixels;
  {
    auto machine = std::make_unique<platform::Machine>();
    screen::Screen screen(*machine);
    screen.set_up_graphics();
    screen::clear_screen(screen, -1);
    screen.graphics().set_point(320, 380);
    screen::draw_circle(screen.graphics(), Single::from_int(5), 3);
    for (int y = 370; y <= 390; ++y) {
      for (int x = 310; x <= 330; ++x) {
        if (machine->graphics().vram().pixel(0, x, y) != 0) pixels.emplace_back(x, y);
      }
    }
  }
  std::vector<std::uint8_t> page(kPageBytes);
  for (auto _ : state) {
    for (const auto& [x, y] : pixels) {
      const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
      page[y * 80 + x / 8] |= bit;                          // colour bit 0
      page[platform::kPlaneBytes + y * 80 + x / 8] |= bit;  // colour bit 1
    }
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = static_cast<double>(pixels.size());
}
BENCHMARK(BM_Floor_RingPixels);

// The floor of a loop pass or a Single operation: one bare add.
void BM_Floor_BareAdd(benchmark::State& state) {
  float value = 30.0f;
  const float step = 1.0f;
  for (auto _ : state) {
    value += step;
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_Floor_BareAdd);

// The floor of rendering one second of the beeper: writing its 48000 samples.
void BM_Floor_SecondOfSamples(benchmark::State& state) {
  std::vector<std::int16_t> samples(48'000);
  std::int16_t value = 0;
  for (auto _ : state) {
    std::fill(samples.begin(), samples.end(), value);
    benchmark::ClobberMemory();
    value = static_cast<std::int16_t>(value ^ 0x1000);
  }
  state.SetItemsProcessed(state.iterations() * 48'000);
}
BENCHMARK(BM_Floor_SecondOfSamples);

// The floor of formatting a trace line: copying a line of the same length.
void BM_Floor_TraceLineCopy(benchmark::State& state) {
  const std::string line =
      R"({"t":123456789,"ev":"splash","n":42,"x":320.123,"y":351.5,"px":320,"py":352})";
  for (auto _ : state) {
    std::string copy = line;
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_Floor_TraceLineCopy);

// The floor of a screenshot: the 640 x 400 RGB picture copied once.
void BM_Floor_ScreenCopy(benchmark::State& state) {
  const std::vector<std::uint8_t> picture(640 * 400 * 3, 0x5A);
  std::vector<std::uint8_t> copy(picture.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), picture.data(), picture.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(picture.size()));
}
BENCHMARK(BM_Floor_ScreenCopy);

}  // namespace
}  // namespace drops
