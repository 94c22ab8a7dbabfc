// SPDX-License-Identifier: MIT
// --record-video end to end: the built program's MP4 and GIF files checked with ffprobe,
// ffmpeg and giflib against the run's length, its screenshots and its sound. The program
// itself runs no ffmpeg: its PATH has none.
#include <poll.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "host/outputs/png.h"
#include "host/program_on_path.h"
#include "host/scratch_folder.h"
#include "host/video_gif_reader.h"
#include "host/video_run.h"

namespace drops::host {
namespace {

using machine::Rgb;
using testing::Finished;
using testing::ScratchFolder;

constexpr double kFrameSeconds = 100.0 / 5642;
// The first two cycles: Esc is read at the poll after cycle 2.
const std::vector<std::string> kTwoCycles = {"--headless", "--keys", "a@2.0,esc@3.0"};
// In the middle of cycle 2's fall: refresh 160 (2.8359 s) is shown, and GIF slot 142 starts.
constexpr const char* kMiddleOfFall = "2.84";
constexpr int kMiddleFrame = 160;
constexpr int kMiddleCentiseconds = 284;

std::string tool_path(const char* name) {
  const char* path = std::getenv("PATH");
  return find_program_on_path(name, path ? path : "/usr/bin:/bin");
}

Finished run_drops(const ScratchFolder& scratch, std::vector<std::string> arguments,
                   const std::vector<std::string>& environment = testing::test_environment()) {
  arguments.insert(arguments.begin(), DROPS_BINARY);
  return testing::run_to_end(arguments, scratch.file("drops"), environment);
}

// ffprobe's KEY=VALUE lines for the streams and the container of `path`, keyed
// "video.width", "audio.codec_name", "format.duration" and so on.
std::map<std::string, std::string> probe(const ScratchFolder& scratch, const std::string& path) {
  const Finished run = testing::run_to_end(
      {tool_path("ffprobe"), "-v", "error", "-show_entries",
       "stream=codec_type,codec_name,width,height,pix_fmt,r_frame_rate,avg_frame_rate,duration,"
       "nb_frames:format=duration",
       "-of", "flat=s=.", path},
      scratch.file("ffprobe"));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Lines such as streams.stream.0.codec_type="video".
  std::map<std::string, std::string> raw;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string value = line.substr(equals + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    raw[line.substr(0, equals)] = value;
  }
  std::map<std::string, std::string> fields;
  for (const auto& [key, value] : raw) {
    if (key.starts_with("format.")) fields[key] = value;
    if (!key.starts_with("streams.stream.")) continue;
    const std::string rest = key.substr(15);  // "0.codec_type"
    const std::string index = rest.substr(0, rest.find('.'));
    const std::string type = raw["streams.stream." + index + ".codec_type"];
    fields[type + rest.substr(rest.find('.'))] = value;
  }
  return fields;
}

// The run's length from its sound: the WAV covers the run's whole virtual time.
double wav_seconds(const std::string& path) {
  return static_cast<double>(std::filesystem::file_size(path) - 44) / 2 / 48'000;
}

std::vector<Rgb> screenshot(const std::string& path) {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  std::string error;
  EXPECT_TRUE(read_png_rgb(path, width, height, pixels, error)) << error;
  EXPECT_EQ(width, 640);
  return pixels;
}

bool has_colour(const std::vector<Rgb>& pixels, Rgb colour) {
  return std::find(pixels.begin(), pixels.end(), colour) != pixels.end();
}

class VideoFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (tool_path("ffmpeg").empty() || tool_path("ffprobe").empty()) {
      GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    }
  }
  ScratchFolder scratch;
};

// A decoded frame (rgb24) against the screenshot of the same moment: within one level on
// average, and nine in ten of the drop's magenta pixels still plainly magenta (red and blue
// above `bright`, green below `dark`; a lossy coding blurs the drop's edges).
void expect_close_to_screenshot(const std::string& rgb, const std::vector<Rgb>& expected,
                                int bright, int dark) {
  ASSERT_EQ(rgb.size(), expected.size() * 3);
  ASSERT_TRUE(has_colour(expected, Rgb{255, 0, 255})) << "no drop in the screenshot";
  double total_difference = 0;
  std::size_t drop_pixels = 0, drop_pixels_seen = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const int r = static_cast<unsigned char>(rgb[3 * i]),
              g = static_cast<unsigned char>(rgb[3 * i + 1]),
              b = static_cast<unsigned char>(rgb[3 * i + 2]);
    total_difference +=
        std::abs(r - expected[i].r) + std::abs(g - expected[i].g) + std::abs(b - expected[i].b);
    if (expected[i] == Rgb{255, 0, 255}) {
      ++drop_pixels;
      if (r > bright && g < dark && b > bright) ++drop_pixels_seen;
    }
  }
  EXPECT_LT(total_difference / (3.0 * expected.size()), 1.0);
  EXPECT_GT(drop_pixels_seen, drop_pixels * 9 / 10) << drop_pixels_seen << " of " << drop_pixels;
}

TEST_F(VideoFiles, Mp4HasTheRunsLengthSizeRateSoundAndPictures) {
  const std::string video = scratch.file("run.mp4"), audio = scratch.file("run.wav");
  const std::string shot = scratch.file("middle.png");
  std::vector<std::string> arguments = kTwoCycles;
  arguments.insert(arguments.end(), {"--record-video", video, "--record-audio", audio,
                                     "--screenshot", shot + "@" + kMiddleOfFall});
  const Finished run = run_drops(scratch, arguments, testing::test_environment({"PATH=/nowhere"}));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"middle.png", "run.mp4", "run.wav"}));

  auto fields = probe(scratch, video);
  EXPECT_EQ(fields["video.codec_name"], "h264");
  EXPECT_EQ(fields["video.width"], "1280");
  EXPECT_EQ(fields["video.height"], "800");
  EXPECT_EQ(fields["video.pix_fmt"], "yuv420p");
  EXPECT_EQ(fields["video.r_frame_rate"], "2821/50");  // 5642/100
  EXPECT_EQ(fields["video.avg_frame_rate"], "2821/50");
  EXPECT_EQ(fields["audio.codec_name"], "aac");
  const double length = wav_seconds(audio);
  EXPECT_GT(length, 3.5);
  EXPECT_NEAR(std::stod(fields["video.duration"]), length, 2 * kFrameSeconds);
  EXPECT_NEAR(std::stod(fields["video.nb_frames"]) * kFrameSeconds, length, 2 * kFrameSeconds);
  EXPECT_NEAR(std::stod(fields["audio.duration"]), length, 0.05);

  // The frame in the middle of the fall, back at 640 x 400, against the screenshot.
  const std::string frame = scratch.file("frame.rgb");
  const Finished extract = testing::run_to_end(
      {tool_path("ffmpeg"), "-nostdin", "-v", "error", "-i", video, "-vf",
       "select=eq(n\\," + std::to_string(kMiddleFrame) + "),scale=640:400:flags=neighbor",
       "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-y", frame},
      scratch.file("ffmpeg"));
  ASSERT_EQ(extract.exit_code, 0) << extract.err;
  expect_close_to_screenshot(testing::file_text(frame), screenshot(shot), 200, 60);
}

TEST_F(VideoFiles, GifHasTheRunsLengthSizeAndTheScreenshotsPicture) {
  const std::string video = scratch.file("run.gif"), audio = scratch.file("run.wav");
  const std::string shot = scratch.file("middle.png");
  std::vector<std::string> arguments = kTwoCycles;
  arguments.insert(arguments.end(), {"--record-video", video, "--record-audio", audio,
                                     "--screenshot", shot + "@" + kMiddleOfFall});
  const Finished run = run_drops(scratch, arguments, testing::test_environment({"PATH=/nowhere"}));
  ASSERT_EQ(run.exit_code, 0) << run.err;  // a GIF needs no ffmpeg
  EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"middle.png", "run.gif", "run.wav"}));

  testing::GifMovie movie;
  std::string error;
  ASSERT_TRUE(testing::read_gif(video, movie, error)) << error;
  EXPECT_EQ(movie.width, 640);
  EXPECT_EQ(movie.height, 400);
  EXPECT_NEAR(movie.length_centiseconds() / 100.0, wav_seconds(audio), 0.02);
  const std::vector<Rgb> expected = screenshot(shot);
  ASSERT_TRUE(has_colour(expected, Rgb{255, 0, 255})) << "no drop in the screenshot";
  EXPECT_EQ(movie.picture_at(kMiddleCentiseconds), expected);
  // ffmpeg reads it as a viewer would: the same length.
  const auto fields = probe(scratch, video);
  EXPECT_NEAR(std::stod(fields.at("video.duration")), wav_seconds(audio), 0.02);
}

// --video-quality lossless: x264's lossless mode, so that the MP4 decodes to exactly the
// frames' colours in BT.601, the screenshots' pictures pixel for pixel: doubled (the default,
// each screen pixel a 2 x 2 square of luma and one sample of each colour plane, 4:2:0) or at
// 640 x 400 (each pixel its own sample of every plane, 4:4:4).
TEST_F(VideoFiles, ALosslessMp4DecodesToTheExactFramesAtEitherSize) {
  const struct {
    const char* size;  // --video-size, or none
    int scale;
  } sizes[] = {{nullptr, 2}, {"640x400", 1}};
  const struct {
    const char* at;
    int frame;  // the frame period the virtual time falls in
  } moments[] = {{"1.0", 56}, {kMiddleOfFall, kMiddleFrame}, {"3.5", 197}};
  const auto bt601 = [](Rgb c) {
    return std::array<int, 3>{((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8) + 16,
                              ((-38 * c.r - 74 * c.g + 112 * c.b + 128) >> 8) + 128,
                              ((112 * c.r - 94 * c.g - 18 * c.b + 128) >> 8) + 128};
  };
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.size ? size.size : "default");
    const std::string video = scratch.file("run.mp4");
    std::vector<std::string> arguments = kTwoCycles;
    arguments.insert(arguments.end(), {"--video-quality", "lossless", "--record-video", video});
    if (size.size) arguments.insert(arguments.end(), {"--video-size", size.size});
    for (const auto& moment : moments) {
      arguments.insert(
          arguments.end(),
          {"--screenshot", scratch.file(std::string("at") + moment.at + ".png") + "@" + moment.at});
    }
    const Finished run = run_drops(scratch, arguments);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const int width = 640 * size.scale, height = 400 * size.scale;
    const auto fields = probe(scratch, video);
    EXPECT_EQ(fields.at("video.width"), std::to_string(width));
    EXPECT_EQ(fields.at("video.height"), std::to_string(height));
    const std::string format = size.scale == 2 ? "yuv420p" : "yuv444p";
    EXPECT_EQ(fields.at("video.pix_fmt"), format);
    for (const auto& moment : moments) {
      SCOPED_TRACE(moment.at);
      const std::string planes = scratch.file("frame.yuv");
      const Finished decode =
          testing::run_to_end({tool_path("ffmpeg"), "-v", "error", "-y", "-i", video, "-vf",
                               "select=eq(n\\," + std::to_string(moment.frame) + ")", "-frames:v",
                               "1", "-f", "rawvideo", "-pix_fmt", format, planes},
                              scratch.file("ffmpeg"));
      ASSERT_EQ(decode.exit_code, 0) << decode.err;
      const std::string yuv = testing::contents(planes);
      // Each plane is width x height luma; the colour planes, one sample a screen pixel.
      const std::size_t luma_bytes = static_cast<std::size_t>(width) * height;
      ASSERT_EQ(yuv.size(), luma_bytes + 2 * 640 * 400);
      const std::vector<Rgb> expected =
          screenshot(scratch.file(std::string("at") + moment.at + ".png"));
      const auto at = [&](std::size_t offset) { return static_cast<std::uint8_t>(yuv[offset]); };
      int wrong = 0;
      for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
          const std::array<int, 3> want = bt601(expected[static_cast<std::size_t>(y) * 640 + x]);
          for (int dy = 0; dy < size.scale; ++dy) {
            for (int dx = 0; dx < size.scale; ++dx) {
              const std::size_t luma =
                  static_cast<std::size_t>(size.scale * y + dy) * width + size.scale * x + dx;
              wrong += at(luma) != want[0];
            }
          }
          const std::size_t chroma = static_cast<std::size_t>(y) * 640 + x;
          wrong +=
              at(luma_bytes + chroma) != want[1] || at(luma_bytes + 640 * 400 + chroma) != want[2];
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// --video-size 640x400 in the normal quality: 4:2:0 as players expect it, each colour sample
// shared by a 2 x 2 square of pixels; the picture is the screenshot's but for the colours
// at the drop's edges.
TEST_F(VideoFiles, ANativeSizeMp4ShowsTheScreenshotsPicture) {
  const std::string video = scratch.file("run.mp4"), shot = scratch.file("middle.png");
  std::vector<std::string> arguments = kTwoCycles;
  arguments.insert(arguments.end(), {"--video-size", "640x400", "--record-video", video,
                                     "--screenshot", shot + "@" + kMiddleOfFall});
  const Finished run = run_drops(scratch, arguments);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  auto fields = probe(scratch, video);
  EXPECT_EQ(fields["video.width"], "640");
  EXPECT_EQ(fields["video.height"], "400");
  EXPECT_EQ(fields["video.pix_fmt"], "yuv420p");
  const std::string frame = scratch.file("frame.rgb");
  const Finished extract =
      testing::run_to_end({tool_path("ffmpeg"), "-nostdin", "-v", "error", "-i", video, "-vf",
                           "select=eq(n\\," + std::to_string(kMiddleFrame) + ")", "-frames:v", "1",
                           "-f", "rawvideo", "-pix_fmt", "rgb24", "-y", frame},
                          scratch.file("ffmpeg"));
  ASSERT_EQ(extract.exit_code, 0) << extract.err;
  expect_close_to_screenshot(testing::file_text(frame), screenshot(shot), 160, 100);
}

// --video-size 1280x800 for a GIF: every image the native GIF's, doubled (its place, its size
// and each pixel a 2 x 2 square), with the same delays.
TEST_F(VideoFiles, ADoubledGifIsTheNativeOneScaledTwice) {
  const std::string native = scratch.file("native.gif"), doubled = scratch.file("doubled.gif");
  for (const auto& [path, size] : {std::pair{native, "640x400"}, std::pair{doubled, "1280x800"}}) {
    std::vector<std::string> arguments = kTwoCycles;
    arguments.insert(arguments.end(), {"--video-size", size, "--record-video", path});
    const Finished run = run_drops(scratch, arguments);
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }
  testing::GifMovie small, large;
  std::string error;
  ASSERT_TRUE(testing::read_gif(native, small, error)) << error;
  ASSERT_TRUE(testing::read_gif(doubled, large, error)) << error;
  EXPECT_EQ(large.width, 1280);
  EXPECT_EQ(large.height, 800);
  EXPECT_TRUE(large.loops);
  ASSERT_EQ(large.images.size(), small.images.size());
  ASSERT_GT(small.images.size(), 10u);
  for (std::size_t i = 0; i < small.images.size(); ++i) {
    const testing::GifImage& one = small.images[i];
    const testing::GifImage& two = large.images[i];
    ASSERT_EQ(std::vector({two.left, two.top, two.width, two.height}),
              std::vector({2 * one.left, 2 * one.top, 2 * one.width, 2 * one.height}))
        << "image " << i;
    EXPECT_EQ(two.delay_centiseconds, one.delay_centiseconds) << "image " << i;
    std::vector<Rgb> scaled(two.pixels.size());
    for (int y = 0; y < two.height; ++y) {
      for (int x = 0; x < two.width; ++x) {
        scaled[static_cast<std::size_t>(y) * two.width + x] =
            one.pixels[static_cast<std::size_t>(y / 2) * one.width + x / 2];
      }
    }
    ASSERT_EQ(two.pixels, scaled) << "image " << i;
  }
}

// Several --record-video at once: each file the same bytes as its own single run makes.
TEST_F(VideoFiles, SeveralRecordingsOfOneRunAreEachTheirOwnSingleRuns) {
  const std::string both_mp4 = scratch.file("both.mp4"), both_gif = scratch.file("both.gif");
  const std::string one_mp4 = scratch.file("one.mp4"), one_gif = scratch.file("one.gif");
  std::vector<std::string> arguments = kTwoCycles;
  arguments.insert(arguments.end(), {"--record-video", both_mp4, "--record-video", both_gif});
  ASSERT_EQ(run_drops(scratch, arguments).exit_code, 0);
  for (const std::string& single : {one_mp4, one_gif}) {
    std::vector<std::string> alone = kTwoCycles;
    alone.insert(alone.end(), {"--record-video", single});
    ASSERT_EQ(run_drops(scratch, alone).exit_code, 0) << single;
  }
  EXPECT_GT(testing::contents(both_gif).size(), 1000u);
  EXPECT_EQ(testing::contents(both_gif), testing::contents(one_gif));
  EXPECT_GT(testing::contents(both_mp4).size(), 1000u);
  EXPECT_EQ(testing::contents(both_mp4), testing::contents(one_mp4));
}

TEST_F(VideoFiles, RecordingsEndAtTheDuration) {
  // The run's end sequence goes on a little past the duration; the recordings do not.
  const std::string mp4 = scratch.file("d.mp4"), gif = scratch.file("d.gif");
  const std::string wav = scratch.file("d.wav");
  for (const std::string& video : {mp4, gif}) {
    const Finished run = run_drops(scratch, {"--headless", "--keys", "", "--duration", "1.5",
                                             "--record-video", video, "--record-audio", wav});
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }
  EXPECT_EQ(std::filesystem::file_size(wav), 44u + 2 * 72'000);
  testing::GifMovie movie;
  std::string error;
  ASSERT_TRUE(testing::read_gif(gif, movie, error)) << error;
  EXPECT_EQ(movie.length_centiseconds(), 150);
  auto fields = probe(scratch, mp4);
  EXPECT_NEAR(std::stod(fields["video.duration"]), 1.5, kFrameSeconds);
  EXPECT_EQ(fields["video.nb_frames"], "85");  // periods 0 to 84 start before 1.5 s
}

TEST_F(VideoFiles, RefusedBeforeTheRun) {
  const struct {
    std::vector<std::string> arguments;
    std::string path_variable;
    std::string says;
  } cases[] = {
      {{"--record-video", scratch.file("v.avi")}, "", "does not end in .mp4 or .gif"},
      {{"--record-video", scratch.file("no/v.gif")}, "", "no/v.gif"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments{"--headless", "--keys", "", "--duration", "1"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Finished run =
        run_drops(scratch, arguments,
                  testing::test_environment(c.path_variable.empty()
                                                ? std::vector<std::string>{}
                                                : std::vector<std::string>{c.path_variable}));
    EXPECT_EQ(run.exit_code, 2) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_TRUE(scratch.entries().empty());
  }
}

TEST_F(VideoFiles, AFailedWriteIsSaidAndLeavesNothing) {
  // Files may not grow past 64 KB (and going past fails the write instead of ending the
  // process): the MP4 cannot be written, the run says so and leaves no part of it.
  const std::string video = scratch.file("v.mp4");
  const Finished run = testing::run_to_end(
      {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 128; exec \"$0\" \"$@\"", DROPS_BINARY,
       "--headless", "--keys", "", "--duration", "30", "--record-video", video},
      scratch.file("drops"));
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("v.mp4: the file could not be written: File too large"), std::string::npos)
      << run.err;
  EXPECT_TRUE(scratch.entries().empty());
}

TEST_F(VideoFiles, AnMp4IntoAPipeIsAFragmentedMp4ThatPlays) {
  // A pipe cannot be seeked back: the MP4 then comes in fragments, each with its own index.
  const std::string pipe = scratch.file("pipe.mp4"), copy = scratch.file("copy.mp4");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::thread reader([&] {
    std::ifstream in(pipe, std::ios::binary);
    std::ofstream(copy, std::ios::binary) << in.rdbuf();
  });
  const Finished run =
      run_drops(scratch, {"--headless", "--keys", "", "--duration", "3", "--record-video", pipe});
  reader.join();
  ASSERT_EQ(run.exit_code, 0) << run.err;
  auto fields = probe(scratch, copy);
  EXPECT_EQ(fields["video.codec_name"], "h264");
  EXPECT_EQ(fields["audio.codec_name"], "aac");
  EXPECT_NEAR(std::stod(fields["format.duration"]), 3.0, 2 * kFrameSeconds);
  const Finished decode = testing::run_to_end(
      {tool_path("ffmpeg"), "-nostdin", "-v", "error", "-i", copy, "-f", "null", "-"},
      scratch.file("ffmpeg"));
  EXPECT_EQ(decode.exit_code, 0);
  EXPECT_EQ(decode.err, "");
}

TEST_F(VideoFiles, SigtermDuringAPacedRecordingLeavesWholeFiles) {
  const std::string mp4 = scratch.file("paced.mp4"), gif = scratch.file("paced.gif");
  const auto environment = testing::test_environment();
  std::vector<std::unique_ptr<testing::Child>> runs;
  for (const std::string& video : {mp4, gif}) {
    runs.push_back(std::make_unique<testing::Child>(
        std::vector<std::string>{DROPS_BINARY, "--headless", "--speed", "1", "--keys", "",
                                 "--record-video", video},
        environment, video + ".out", video + ".err"));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  for (auto& run : runs) run->signal(SIGTERM);
  for (auto& run : runs) {
    const Finished finished = run->wait();
    EXPECT_EQ(finished.exit_code, 0) << finished.err;
  }
  EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"paced.gif", "paced.mp4"}));

  auto fields = probe(scratch, mp4);
  const double mp4_seconds = std::stod(fields["video.duration"]);
  EXPECT_GT(mp4_seconds, 1.0);
  EXPECT_LT(mp4_seconds, 5.0);
  EXPECT_EQ(fields["audio.codec_name"], "aac");
  const Finished decode = testing::run_to_end(
      {tool_path("ffmpeg"), "-nostdin", "-v", "error", "-i", mp4, "-f", "null", "-"},
      scratch.file("ffmpeg"));
  EXPECT_EQ(decode.exit_code, 0);
  EXPECT_EQ(decode.err, "");

  testing::GifMovie movie;
  std::string error;
  ASSERT_TRUE(testing::read_gif(gif, movie, error)) << error;
  EXPECT_GT(movie.length_centiseconds(), 100);
  EXPECT_LT(movie.length_centiseconds(), 500);
}

// Xvfb on a display it picks itself, for as long as the object lives.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int ends[2];
    if (::pipe(ends) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(ends[1], 3);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten",
               "tcp", nullptr);
      ::_exit(127);
    }
    ::close(ends[1]);
    std::string number;
    pollfd ready{ends[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      if (::poll(&ready, 1, 100) <= 0) continue;
      char buffer[16];
      const ssize_t count = ::read(ends[0], buffer, sizeof buffer);
      if (count <= 0) break;
      number.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(ends[0]);
    if (number.find('\n') != std::string::npos) name_ = ":" + number.substr(0, number.find('\n'));
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }  // "" when it did not start

 private:
  pid_t pid_ = -1;
  std::string name_;
};

TEST_F(VideoFiles, TheWindowRecordsAndTakesScreenshotsToo) {
  if (tool_path("Xvfb").empty()) GTEST_SKIP() << "Xvfb is needed";
  const VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const std::string video = scratch.file("window.gif"), shot = scratch.file("middle.png");
  // SDL's D-Bus library keeps a buffer to the end of the process (for sanitized builds).
  const std::string suppressions = scratch.file("leaks.supp");
  std::ofstream(suppressions) << "leak:libdbus-1.so\n";
  const Finished run =
      run_drops(scratch,
                {"--speed", "8", "--keys", "a@2.0,esc@3.0", "--record-video", video, "--screenshot",
                 shot + "@" + kMiddleOfFall},
                testing::test_environment({"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11",
                                           "SDL_AUDIODRIVER=dummy",
                                           "LSAN_OPTIONS=suppressions=" + suppressions}));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err.find("headless"), std::string::npos) << run.err;  // it was the window
  testing::GifMovie movie;
  std::string error;
  ASSERT_TRUE(testing::read_gif(video, movie, error)) << error;
  EXPECT_GT(movie.length_centiseconds(), 350);
  const std::vector<Rgb> expected = screenshot(shot);
  ASSERT_TRUE(has_colour(expected, Rgb{255, 0, 255})) << "no drop in the screenshot";
  EXPECT_EQ(movie.picture_at(kMiddleCentiseconds), expected);
}

}  // namespace
}  // namespace drops::host
