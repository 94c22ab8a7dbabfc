// SPDX-License-Identifier: MIT
// The frame time line every recording shares, the formats by name, and finding ffmpeg.
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "host/outputs/video_recording.h"
#include "host/program_on_path.h"
#include "host/scratch_folder.h"
#include "machine/display.h"

namespace drops::host {
namespace {

using machine::Display;
using machine::Frame;

// Notes what a recording hands its encoder: the frames by their first pixel, and how many
// periods each lasts.
class NotingEncoder : public VideoEncoder {
 public:
  struct Shown {
    std::uint8_t mark;
    std::uint64_t periods;
    bool operator==(const Shown&) const = default;
  };
  explicit NotingEncoder(std::vector<Shown>& shown, machine::Cycles& end)
      : shown_(shown), end_(end) {}
  bool open(const std::string&, std::string&) override { return true; }
  void add_frame(const Frame& frame) override { shown_.push_back({frame.pixels[0], 1}); }
  void extend(std::uint64_t periods) override { shown_.back().periods += periods; }
  bool finish(machine::Cycles end, std::string&) override {
    end_ = end;
    return true;
  }

 private:
  std::vector<Shown>& shown_;
  machine::Cycles& end_;
};

Frame marked(std::uint8_t mark) {
  Frame frame;
  frame.pixels[0] = mark;
  return frame;
}

TEST(VideoRecording, FramePeriodsStartAtTheRefreshes) {
  EXPECT_EQ(video_frames_before(0), 0u);
  EXPECT_EQ(video_frames_before(1), 1u);
  for (std::uint64_t n : {1u, 2u, 56u, 5642u, 1'000'003u}) {
    EXPECT_EQ(video_frames_before(Display::refresh_time(n)), n) << n;
    EXPECT_EQ(video_frames_before(Display::refresh_time(n) + 1), n + 1) << n;
  }
}

TEST(VideoRecording, EachPeriodShowsTheFrameOfItsRefreshUntilTheEnd) {
  std::vector<NotingEncoder::Shown> shown;
  machine::Cycles end = 0;
  VideoRecording recording(std::make_unique<NotingEncoder>(shown, end));
  // Refreshes 1, 2 and 5 (3 and 4 were not handed over); the run ends in period 7.
  recording.add_refresh(marked(1), Display::refresh_time(1));
  recording.add_refresh(marked(2), Display::refresh_time(2));
  recording.add_refresh(marked(5), Display::refresh_time(5));
  std::string error;
  ASSERT_TRUE(recording.finish(marked(9), Display::refresh_time(7) + 3, error));
  // Period 0 shows the first frame too; 3 and 4 keep showing frame 2.
  const std::vector<NotingEncoder::Shown> expected{{1, 2}, {2, 3}, {5, 3}};
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(recording.frames(), 8u);
  EXPECT_EQ(end, Display::refresh_time(7) + 3);
}

TEST(VideoRecording, NothingAtOrAfterTheEndIsRecorded) {
  std::vector<NotingEncoder::Shown> shown;
  machine::Cycles end = 0;
  VideoRecording recording(std::make_unique<NotingEncoder>(shown, end));
  const machine::Cycles duration = machine::kCyclesPerSecond / 10;  // 0.1 s: 5.642 periods
  recording.set_end(duration);
  for (std::uint64_t n = 1; n <= 10; ++n) {
    if (recording.wants(Display::refresh_time(n))) {
      recording.add_refresh(marked(static_cast<std::uint8_t>(n)), Display::refresh_time(n));
    }
  }
  std::string error;
  ASSERT_TRUE(recording.finish(marked(99), Display::refresh_time(10) + 500, error));
  EXPECT_EQ(recording.frames(), 6u);  // periods 0 to 5 start before 0.1 s
  EXPECT_EQ(shown.back().mark, 5);
  EXPECT_EQ(end, duration);
}

TEST(VideoRecording, FormatsAreKnownByTheirExtension) {
  const struct {
    const char* path;
    std::optional<VideoFormat> format;
  } cases[] = {{"a.mp4", VideoFormat::kMp4}, {"dir/B.MP4", VideoFormat::kMp4},
               {"x.gif", VideoFormat::kGif}, {"x.Gif", VideoFormat::kGif},
               {"x.avi", std::nullopt},      {"mp4", std::nullopt},
               {"x.mp4.txt", std::nullopt},  {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(video_format_of(c.path), c.format) << c.path;
}

TEST(VideoRecording, ProgramIsFoundInTheFirstFolderOfThePathThatHasIt) {
  testing::ScratchFolder scratch;
  for (const char* folder : {"a", "b", "c"})
    std::filesystem::create_directory(scratch.file(folder));
  auto make = [&](const std::string& path, mode_t mode) {
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), mode);
  };
  make(scratch.file("a/ffmpeg"), 0644);  // not executable
  make(scratch.file("b/ffmpeg"), 0755);
  make(scratch.file("c/ffmpeg"), 0755);
  std::filesystem::create_directory(scratch.file("c/ffprobe"));  // a folder is no program
  const std::string a = scratch.file("a"), b = scratch.file("b"), c = scratch.file("c");
  EXPECT_EQ(find_program_on_path("ffmpeg", a + ":" + b + ":" + c), b + "/ffmpeg");
  EXPECT_EQ(find_program_on_path("ffmpeg", c + "::" + b), c + "/ffmpeg");
  EXPECT_EQ(find_program_on_path("ffmpeg", a), "");
  EXPECT_EQ(find_program_on_path("ffprobe", c), "");
  EXPECT_EQ(find_program_on_path("ffmpeg", ""), "");  // the current folder has none
}

}  // namespace
}  // namespace drops::host
