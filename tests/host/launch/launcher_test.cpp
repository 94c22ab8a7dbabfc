// SPDX-License-Identifier: MIT
// The built program run as a script would run it.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/outputs/png.h"
#include "host/scratch_folder.h"
#include "host/video_run.h"

namespace drops::host {
namespace {

using testing::ScratchFolder;

using testing::contents;
using testing::Finished;

// Runs drops with `arguments`, standard input from /dev/null and the outputs into files of
// `scratch` (removed before it returns); sends SIGINT after `interrupt_after` when it is
// given.
Finished run_drops(const ScratchFolder& scratch, const std::vector<std::string>& arguments,
                   std::optional<std::chrono::milliseconds> interrupt_after = {}) {
  std::vector<std::string> argv{DROPS_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  testing::Child child(argv, testing::test_environment(), scratch.file("stdout.txt"),
                       scratch.file("stderr.txt"));
  if (interrupt_after) {
    std::this_thread::sleep_for(*interrupt_after);
    child.signal(SIGINT);
  }
  return child.wait();
}

TEST(Launcher, ScreenshotOfTheStartIsABlackScreen) {
  ScratchFolder scratch;
  const std::string shot = scratch.file("out.png");
  const Finished run = run_drops(scratch, {"--headless", "--screenshot", shot + "@0.1"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  int width = 0, height = 0;
  std::vector<machine::Rgb> pixels;
  std::string error;
  ASSERT_TRUE(read_png_rgb(shot, width, height, pixels, error)) << error;
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 400);
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(),
                          [](machine::Rgb rgb) { return rgb == machine::Rgb{}; }));
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{"out.png"});
}

TEST(Launcher, RefusedCommandLinesExitWithTwoBeforeAnythingRuns) {
  ScratchFolder scratch;
  const std::string shot = scratch.file("never.png");
  const std::vector<std::string> refused[] = {
      {"--bogus"},
      {"--headless", "--screenshot", shot + "@0", "--trace", scratch.file("no/trace.jsonl")},
      {"--headless", "--screenshot", shot + "@0", "--colors", "4"},
  };
  for (const auto& arguments : refused) {
    const Finished run = run_drops(scratch, arguments);
    EXPECT_EQ(run.exit_code, 2) << arguments.back();
    EXPECT_TRUE(run.err.starts_with("drops: ")) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(scratch.entries().empty());
}

TEST(Launcher, VersionIsPrinted) {
  ScratchFolder scratch;
  const Finished run = run_drops(scratch, {"--version"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out.rfind("drops " DROPS_VERSION "\n", 0), 0u) << run.out;
}

// The WAV header's sizes agree with the file's.
void expect_whole_wav(const std::string& path) {
  const std::string wav = contents(path);
  ASSERT_GE(wav.size(), 44u);
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at + 3])) << 24;
  };
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(u32(4), wav.size() - 8);
  EXPECT_EQ(u32(24), 48'000u);
  EXPECT_EQ(u32(40), wav.size() - 44);
}

TEST(Launcher, InterruptedRunStillWritesWholeFiles) {
  ScratchFolder scratch;
  const std::string trace = scratch.file("trace.jsonl"), audio = scratch.file("audio.wav");
  const auto started = std::chrono::steady_clock::now();
  const Finished run = run_drops(
      scratch,
      {"--headless", "--speed", "4", "--keys", "", "--trace", trace, "--record-audio", audio},
      std::chrono::milliseconds(1000));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"audio.wav", "trace.jsonl"}));

  const std::string lines = contents(trace);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), '\n');
  EXPECT_NE(lines.find("\"ev\":\"cycle\""), std::string::npos);  // it had been running
  std::istringstream each(lines);
  for (std::string line; std::getline(each, line);) {
    EXPECT_TRUE(line.starts_with("{\"t\":") && line.ends_with("}")) << line;
  }
  expect_whole_wav(audio);
}

TEST(Launcher, DurationEndsTheRunAndTheRecordingCoversIt) {
  ScratchFolder scratch;
  const std::string audio = scratch.file("audio.wav");
  const Finished run =
      run_drops(scratch, {"--headless", "--keys", "", "--duration", "3", "--record-audio", audio});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  expect_whole_wav(audio);
  const auto samples = (std::filesystem::file_size(audio) - 44) / 2;
  EXPECT_GE(samples, 3u * 48'000);
  EXPECT_LT(samples, 4u * 48'000);
}

}  // namespace
}  // namespace drops::host
