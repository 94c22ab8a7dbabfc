#include "host/outputs/video_segments.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "platform/display.h"

namespace drops::host {

namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

constexpr std::size_t kPixelBytes = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;
// A raw paletted picture carries its palette after the pixels: 256 entries of 32 bits,
// 0xAARRGGBB in little-endian order.
constexpr std::size_t kPaletteBytes = 256 * 4;
constexpr int kMostDefaultProcesses = 8;

std::size_t default_processes() {
  const int processors = static_cast<int>(std::thread::hardware_concurrency());
  return static_cast<std::size_t>(std::clamp(processors - 1, 1, kMostDefaultProcesses));
}

// One chunk of raw frames into one H.264 piece (Annex B, starting with a key frame).
std::vector<std::string> encoding_arguments(const std::string& chunk, const std::string& piece) {
  return {"-nostdin",
          "-hide_banner",
          "-loglevel",
          "error",
          "-f",
          "rawvideo",
          "-pixel_format",
          "pal8",
          "-video_size",
          fmt::format("{}x{}", kScreenWidth, kScreenHeight),
          "-framerate",
          fmt::format("{}/100", platform::kRefreshHundredthsHz),
          "-i",
          chunk,
          "-vf",
          fmt::format("scale={}:{}:flags=neighbor", kScreenWidth * 2, kScreenHeight * 2),
          "-pix_fmt",
          "yuv420p",
          "-c:v",
          "libx264",
          "-preset",
          "ultrafast",
          "-crf",
          "18",
          "-threads",
          "1",
          "-color_range",
          "tv",
          "-colorspace",
          "smpte170m",
          "-color_primaries",
          "smpte170m",
          "-color_trc",
          "smpte170m",
          "-f",
          "h264",
          "-y",
          piece};
}

bool append_file(const std::string& from, std::FILE* to) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  if (!in) return false;
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  for (;;) {
    const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), in);
    if (count > 0 && std::fwrite(buffer.data(), 1, count, to) != count) ok = false;
    if (count < buffer.size()) break;
  }
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  return ok;
}

}  // namespace

SegmentedH264Encoder::SegmentedH264Encoder(std::string ffmpeg, int most_processes)
    : ffmpeg_(std::move(ffmpeg)),
      most_processes_(most_processes > 0 ? static_cast<std::size_t>(most_processes)
                                         : default_processes()) {}

bool SegmentedH264Encoder::open(const std::string& target, std::string& error) {
  target_ = target;
  picture_.assign(kPixelBytes + kPaletteBytes, 0);
  return stream_.open(target + ".h264", error);
}

void SegmentedH264Encoder::fail(const std::string& error) {
  if (failure_.empty()) failure_ = error;
}

bool SegmentedH264Encoder::start_chunk() {
  auto segment = std::make_unique<Segment>();
  std::string error;
  if (!segment->chunk.open(target_ + ".frames", error) ||
      !segment->encoded.open(target_ + ".piece", error)) {
    fail(error);
    return false;
  }
  filling_ = std::move(segment);
  chunk_frames_ = 0;
  return true;
}

void SegmentedH264Encoder::write_frame() {
  if (!failure_.empty()) return;
  if (!filling_ && !start_chunk()) return;
  filling_->chunk.write(picture_);
  ++frames_;
  if (++chunk_frames_ == kChunkFrames) encode_chunk();
}

void SegmentedH264Encoder::add_frame(const platform::Frame& frame) {
  std::copy(frame.pixels.begin(), frame.pixels.end(), picture_.begin());
  std::uint8_t* entry = &picture_[kPixelBytes];
  for (const platform::Rgb colour : frame.palette) {
    entry[0] = colour.b;
    entry[1] = colour.g;
    entry[2] = colour.r;
    entry[3] = 0xFF;
    entry += 4;
  }
  write_frame();
}

void SegmentedH264Encoder::extend(std::uint64_t periods) {
  for (std::uint64_t i = 0; i < periods && failure_.empty(); ++i) write_frame();
}

void SegmentedH264Encoder::encode_chunk() {
  std::unique_ptr<Segment> segment = std::move(filling_);
  if (std::fflush(segment->chunk.stream()) != 0 || std::ferror(segment->chunk.stream())) {
    fail(fmt::format("{}: the frames could not be written", target_));
    return;
  }
  std::string error;
  if (!segment->encoder.start(
          ffmpeg_,
          encoding_arguments(segment->chunk.temporary_path(), segment->encoded.temporary_path()),
          error)) {
    fail(error);
    return;
  }
  encoding_.push_back(std::move(segment));
  while (encoding_.size() >= most_processes_ && failure_.empty()) collect_oldest();
}

void SegmentedH264Encoder::collect_oldest() {
  std::unique_ptr<Segment> segment = std::move(encoding_.front());
  encoding_.pop_front();
  std::string error;
  if (!segment->encoder.finish(error)) {
    fail(error);
  } else if (failure_.empty() &&
             !append_file(segment->encoded.temporary_path(), stream_.stream())) {
    fail(fmt::format("{}: the encoded frames could not be joined", target_));
  }
  // The segment's temporaries go with it.
}

bool SegmentedH264Encoder::finish(std::string& error) {
  if (filling_ && chunk_frames_ > 0 && failure_.empty()) encode_chunk();
  filling_.reset();
  while (!encoding_.empty()) collect_oldest();
  if (failure_.empty() && std::fflush(stream_.stream()) != 0) {
    fail(fmt::format("{}: the encoded frames could not be written", target_));
  }
  if (!failure_.empty()) {
    error = failure_;
    return false;
  }
  return true;
}

}  // namespace drops::host
