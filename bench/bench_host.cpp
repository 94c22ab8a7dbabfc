// SPDX-License-Identifier: MIT
// The host's per-run work: rendering the beeper (it must stay far ahead of real time for
// the audio callback), formatting trace lines, and saving a screenshot.
#include <benchmark/benchmark.h>

#include <bit>
#include <filesystem>
#include <vector>

#include <zlib.h>

#include "host/outputs/png.h"
#include "host/outputs/trace_writer.h"
#include "session/beeper_renderer.h"

namespace drops::host {
namespace {

// One second of a steady note; the lowest pitch has the most harmonics below the limit.
void BM_RenderOneSecondOfBeeper(benchmark::State& state) {
  const auto divisor = static_cast<std::uint16_t>(state.range(0));
  std::vector<std::int16_t> samples;
  samples.reserve(session::kSampleRateHz);
  for (auto _ : state) {
    session::BeeperRenderer renderer(2'457'600);
    renderer.add({0, true, divisor});
    samples.clear();
    renderer.render_until(machine::kCyclesPerSecond, samples);
    benchmark::DoNotOptimize(samples.data());
  }
  state.SetItemsProcessed(state.iterations() * session::kSampleRateHz);
}
BENCHMARK(BM_RenderOneSecondOfBeeper)->Arg(64673)->Arg(2458)->Arg(491)->Arg(37);

void BM_FormatSplashTraceLine(benchmark::State& state) {
  const machine::TraceReal32 x{std::bit_cast<std::uint32_t>(320.123f)};
  const machine::TraceReal32 y{std::bit_cast<std::uint32_t>(351.5f)};
  for (auto _ : state) {
    const machine::TraceEvent event{123456789,
                                    "splash",
                                    {{"n", std::int64_t{42}},
                                     {"x", x},
                                     {"y", y},
                                     {"px", std::int64_t{320}},
                                     {"py", std::int64_t{352}}}};
    benchmark::DoNotOptimize(format_trace_line(event));
  }
}
BENCHMARK(BM_FormatSplashTraceLine);

void BM_WriteScreenshot(benchmark::State& state) {
  machine::Frame frame;
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    frame.pixels[i] = static_cast<std::uint8_t>((i / 7) % 16);
  }
  const std::string path =
      (std::filesystem::temp_directory_path() / "drops-bench-screenshot.png").string();
  std::string error;
  for (auto _ : state) {
    if (!write_png(path, frame_image(frame), error)) state.SkipWithError(error.c_str());
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_WriteScreenshot)->Unit(benchmark::kMillisecond);

// The screenshot's floor: the same rows as the PNG holds them (a filter byte of none, then
// a byte a pixel) deflated once at libpng's level, in memory.
void BM_Floor_ScreenshotDeflate(benchmark::State& state) {
  machine::Frame frame;
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    frame.pixels[i] = static_cast<std::uint8_t>((i / 7) % 16);
  }
  const IndexedImage image = frame_image(frame);
  std::vector<Bytef> rows;
  for (int y = 0; y < image.height; ++y) {
    rows.push_back(0);
    const auto* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
    rows.insert(rows.end(), row, row + image.width);
  }
  std::vector<Bytef> out(compressBound(rows.size()));
  for (auto _ : state) {
    uLongf size = out.size();
    compress2(out.data(), &size, rows.data(), rows.size(), Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(size);
  }
}
BENCHMARK(BM_Floor_ScreenshotDeflate)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drops::host
