// The whole run in this process at full speed with no outputs, and the floors that
// bench/run holds every figure against: the same number of plain clears as a run makes,
// and the least work each measured call must do (a memset or memcpy of the same bytes,
// a bare add).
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

// The clear_screen calls of one whole run (each makes one whole-plane box call), counted
// once on a run of its own.
int clears_of_a_run() {
  static const int clears = [] {
    auto machine = std::make_unique<platform::Machine>(full_run_config());
    int count = 0;
    machine->graphics().set_call_observer(
        [&count](const platform::GraphicsCall& call) { count += is_whole_plane_clear(call); });
    run_whole_program(*machine);
    return count;
  }();
  return clears;
}

void BM_FullRun(benchmark::State& state) {
  for (auto _ : state) {
    auto machine = std::make_unique<platform::Machine>(full_run_config());
    benchmark::DoNotOptimize(run_whole_program(*machine));
  }
  state.counters["clears"] = clears_of_a_run();
}
BENCHMARK(BM_FullRun)->Unit(benchmark::kMillisecond);

// The floor of the whole run: as many plain clear_screen calls as it makes, one after
// another on a machine that does nothing else.
void BM_Floor_FullRunClears(benchmark::State& state) {
  const int clears = clears_of_a_run();
  auto machine = std::make_unique<platform::Machine>();
  screen::Screen screen(*machine);
  screen.set_up_graphics();
  for (auto _ : state) {
    for (int i = 0; i < clears; ++i) screen::clear_screen(screen, -1);
  }
  state.counters["clears"] = clears;
}
BENCHMARK(BM_Floor_FullRunClears)->Unit(benchmark::kMillisecond);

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
