// SPDX-License-Identifier: MIT
// The whole run in this process at full speed with no outputs, and the floors that
// bench/run holds every figure against: plain memsets of as many pages as the run clears
// (and plain copies of the block rows it draws), the physical floor (zeroing only the rows
// that hold a set bit, copying only the block rows that draw something, setting the rings'
// pixels), and the least work each measured call must do (a memset or memcpy of the same
// bytes, a bare add).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "machine/machine.h"
#include "program/animation/drop_sprite.h"
#include "program/animation/test_module.h"
#include "program/lifetime/program.h"
#include "program/screen/drawing.h"
#include "program/screen/image_block.h"
#include "program/screen/screen.h"

namespace drops {
namespace {

// A machine as `drops --headless --keys '' > file` has it: no key ever comes, and the
// report of the stop at the 395th landing goes to a redirected standard output.
machine::MachineConfig full_run_config() {
  machine::MachineConfig config;
  config.stdout_is_console = false;
  return config;
}

int run_whole_program(machine::Machine& machine) {
  machine.keyboard().close_input();
  return lifetime::run_program(machine, animation::run_test_module);
}

bool is_whole_plane_clear(const machine::GraphicsCall& call) {
  const auto* line = std::get_if<machine::LineCall>(&call);
  return line && line->type == 2 && line->x1 == 0 && line->y1 == 0 && line->x2 == 639 &&
         line->y2 == 399;
}

// One block row as the run draws it: its place and its plane segments (two bytes each),
// and whether it changes the page (a blank row over a row with no set bit does not).
struct BlockRow {
  std::int16_t x = 0, y = 0;
  std::array<std::uint8_t, machine::kPlanes * 2> segments{};
  bool drawn = true;
};
// A ring the run draws: a full circle's centre, radius and colour.
struct Ring {
  std::int16_t x = 0, y = 0, radius = 0;
  std::uint8_t colour = 0;
};
// A clear of the whole plane after the first `rows_before` block rows and `rings_before`
// rings: the rows that held a set bit before it are cleared_rows[first .. first + count).
struct Clear {
  std::size_t rows_before = 0;
  std::size_t first = 0, count = 0;
  std::size_t rings_before = 0;
};

// What one whole run draws, recorded once on a run of its own: its clear_screen calls (each
// makes one whole-plane box call) and its block rows (a block write call each while the
// calls are watched).
struct RunWork {
  int clears = 0;
  int block_rows = 0;
  std::vector<BlockRow> rows;
  std::vector<Clear> clear_steps;
  std::vector<std::int16_t> cleared_rows;
  std::int64_t rows_drawn = 0;
  std::vector<Ring> rings;
  // By radius, the pixels of a ring as offsets from its centre, as the circle service sets
  // them.
  std::vector<std::vector<std::pair<int, int>>> ring_pixels;
  std::int64_t ring_pixel_count = 0;
};

// The pixels of a full circle of `radius` as the circle service sets them, as offsets from
// its centre.
std::vector<std::pair<int, int>> ring_offsets(int radius) {
  auto machine = std::make_unique<machine::Machine>();
  screen::Screen screen(*machine);
  screen.set_up_graphics();
  screen::clear_screen(screen, -1);
  screen.graphics().set_point(320, 200);
  screen::draw_circle(screen.graphics(), Single::from_int(radius), 3);
  std::vector<std::pair<int, int>> pixels;
  for (int y = 200 - radius; y <= 200 + radius; ++y) {
    for (int x = 320 - radius; x <= 320 + radius; ++x) {
      if (machine->graphics().vram().pixel(0, x, y) != 0) pixels.emplace_back(x - 320, y - 200);
    }
  }
  return pixels;
}
const RunWork& work_of_a_run() {
  static const RunWork work = [] {
    auto machine = std::make_unique<machine::Machine>(full_run_config());
    RunWork counted;
    const machine::GraphicsVram& vram = machine->graphics().vram();
    auto row_has_bits = [&vram](int y, int first_byte, int bytes) {
      for (int plane = 0; plane < machine::kPlanes; ++plane) {
        const std::uint8_t* row = &vram.planes()[0][plane][y * machine::kPlaneBytesPerRow];
        for (int i = first_byte; i < first_byte + bytes; ++i) {
          if (row[i] != 0) return true;
        }
      }
      return false;
    };
    machine->graphics().set_call_observer([&](const machine::GraphicsCall& call) {
      if (is_whole_plane_clear(call)) {
        ++counted.clears;
        Clear clear{counted.rows.size(), counted.cleared_rows.size(), 0, counted.rings.size()};
        for (int y = 0; y < machine::kScreenHeight; ++y) {
          if (row_has_bits(y, 0, machine::kPlaneBytesPerRow)) {
            counted.cleared_rows.push_back(static_cast<std::int16_t>(y));
          }
        }
        clear.count = counted.cleared_rows.size() - clear.first;
        counted.clear_steps.push_back(clear);
      } else if (const auto* circle = std::get_if<machine::CircleCall>(&call)) {
        // The splash rings: full circles of equal radii (the drop's arcs are drawn once).
        if ((circle->flags & 0x05) != 0x05 && circle->radius_x == circle->radius_y) {
          counted.rings.push_back(
              {circle->centre_x, circle->centre_y, circle->radius_x, circle->colour});
        }
      } else if (const auto* block = std::get_if<machine::BlockWriteCall>(&call)) {
        ++counted.block_rows;
        BlockRow row{block->x, block->y};
        const std::size_t bytes = std::min(row.segments.size(), block->buffer.size() - 4);
        std::copy_n(block->buffer.begin() + 4, bytes, row.segments.begin());
        const bool blank =
            std::all_of(row.segments.begin(), row.segments.end(), [](auto b) { return b == 0; });
        const int first_byte = std::clamp(row.x / 8, 0, machine::kPlaneBytesPerRow - 3);
        row.drawn = !blank || (row.y >= 0 && row.y < machine::kScreenHeight &&
                               row_has_bits(row.y, first_byte, 3));
        counted.rows_drawn += row.drawn;
        counted.rows.push_back(row);
      }
    });
    run_whole_program(*machine);
    for (const Ring& ring : counted.rings) {
      if (ring.radius >= static_cast<int>(counted.ring_pixels.size())) {
        counted.ring_pixels.resize(ring.radius + 1);
      }
      auto& pixels = counted.ring_pixels[ring.radius];
      if (pixels.empty()) pixels = ring_offsets(ring.radius);
      counted.ring_pixel_count += static_cast<std::int64_t>(pixels.size());
    }
    return counted;
  }();
  return work;
}

// The block rows [from, to) of the run copied into the page; with `drawn_only`, only those
// that change it.
void copy_block_rows(const RunWork& work, std::size_t from, std::size_t to, bool drawn_only,
                     std::vector<std::uint8_t>& page) {
  for (std::size_t i = from; i < to; ++i) {
    const BlockRow& row = work.rows[i];
    if (drawn_only && !row.drawn) continue;
    std::uint8_t* out = &page[row.y * machine::kPlaneBytesPerRow + row.x / 8];
    for (int plane = 0; plane < machine::kPlanes; ++plane, out += machine::kPlaneBytes) {
      std::memcpy(out, &row.segments[2 * plane], 2);
    }
  }
}

void BM_FullRun(benchmark::State& state) {
  for (auto _ : state) {
    auto machine = std::make_unique<machine::Machine>(full_run_config());
    benchmark::DoNotOptimize(run_whole_program(*machine));
  }
  state.counters["clears"] = work_of_a_run().clears;
  state.counters["block_rows"] = work_of_a_run().block_rows;
}
BENCHMARK(BM_FullRun)->Unit(benchmark::kMillisecond);

// Bytes of one graphics page: four planes of 80 x 400 bytes.
constexpr std::size_t kPageBytes = machine::kPlanes * machine::kPlaneBytes;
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

// The floors of the whole run, plain C++ on plain buffers: for each of its clears a memset
// of a page and of the text plane, and (with `copy_rows`) between them the block rows it
// draws copied into the page, two bytes on each of the four planes.
void full_run_floor(benchmark::State& state, bool copy_rows) {
  const RunWork& work = work_of_a_run();
  std::vector<std::uint8_t> page(kPageBytes), text(kTextBytes);
  std::uint8_t value = 0;
  for (auto _ : state) {
    std::size_t copied = 0;
    for (const Clear& clear : work.clear_steps) {
      if (copy_rows) copy_block_rows(work, copied, clear.rows_before, false, page);
      copied = clear.rows_before;
      std::memset(page.data(), value, page.size());
      std::memset(text.data(), value, text.size());
      benchmark::ClobberMemory();
    }
    if (copy_rows) copy_block_rows(work, copied, work.rows.size(), false, page);
    benchmark::ClobberMemory();
    value ^= 1;
  }
  state.counters["clears"] = work.clears;
  state.counters["block_rows"] = copy_rows ? work.block_rows : 0;
}
void BM_Floor_FullRunMemsets(benchmark::State& state) {
  full_run_floor(state, /*copy_rows=*/false);
}
BENCHMARK(BM_Floor_FullRunMemsets)->Unit(benchmark::kMillisecond);
void BM_Floor_FullRunMemsetsAndBlockRows(benchmark::State& state) {
  full_run_floor(state, /*copy_rows=*/true);
}
BENCHMARK(BM_Floor_FullRunMemsetsAndBlockRows)->Unit(benchmark::kMillisecond);

// The rings [from, to) of the run set into the page: the bits of their pixels on the
// planes their colour sets (every ring is drawn over a clear page).
void set_ring_pixels(const RunWork& work, std::size_t from, std::size_t to,
                     std::vector<std::uint8_t>& page) {
  for (std::size_t i = from; i < to; ++i) {
    const Ring& ring = work.rings[i];
    for (const auto& [dx, dy] : work.ring_pixels[ring.radius]) {
      const int x = ring.x + dx, y = ring.y + dy;
      const auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
      std::uint8_t* byte = &page[y * machine::kPlaneBytesPerRow + x / 8];
      for (int plane = 0; plane < machine::kPlanes; ++plane, byte += machine::kPlaneBytes) {
        if ((ring.colour >> plane) & 1) *byte |= bit;
      }
    }
  }
}

// The physical floor of the whole run: what its pictures need written, no more. Each clear
// zeroes only the rows that held a set bit (four planes of 80 bytes each), only the block
// rows that change the page are copied, and the rings' pixels are set on the planes their
// colour sets.
void BM_Floor_FullRunPhysical(benchmark::State& state) {
  const RunWork& work = work_of_a_run();
  std::vector<std::uint8_t> page(kPageBytes);
  for (auto _ : state) {
    std::size_t copied = 0, ringed = 0;
    for (const Clear& clear : work.clear_steps) {
      copy_block_rows(work, copied, clear.rows_before, true, page);
      copied = clear.rows_before;
      set_ring_pixels(work, ringed, clear.rings_before, page);
      ringed = clear.rings_before;
      for (std::size_t i = clear.first; i < clear.first + clear.count; ++i) {
        const int y = work.cleared_rows[i];
        for (int plane = 0; plane < machine::kPlanes; ++plane) {
          std::memset(&page[plane * machine::kPlaneBytes + y * machine::kPlaneBytesPerRow], 0,
                      machine::kPlaneBytesPerRow);
        }
      }
      benchmark::ClobberMemory();
    }
    copy_block_rows(work, copied, work.rows.size(), true, page);
    set_ring_pixels(work, ringed, work.rings.size(), page);
    benchmark::ClobberMemory();
  }
  state.counters["rows_cleared"] = static_cast<double>(work.cleared_rows.size());
  state.counters["rows_drawn"] = static_cast<double>(work.rows_drawn);
  state.counters["ring_pixels"] = static_cast<double>(work.ring_pixel_count);
}
BENCHMARK(BM_Floor_FullRunPhysical)->Unit(benchmark::kMillisecond);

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
      for (int plane = 0; plane < machine::kPlanes; ++plane, in += 2) {
        std::memcpy(&page[plane * machine::kPlaneBytes + (200 + row) * 80 + 39], in, 2);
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
    auto machine = std::make_unique<machine::Machine>();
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
      page[y * 80 + x / 8] |= bit;                         // colour bit 0
      page[machine::kPlaneBytes + y * 80 + x / 8] |= bit;  // colour bit 1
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
