// MP4 recordings through the ffmpeg tool. During the run the frames become an H.264 stream
// (see SegmentedH264Encoder) and the beeper is rendered from virtual time into 16-bit
// samples at 48 kHz, each in a temporary beside the target. At the end the sound is
// encoded as AAC while the last pictures are, and one more ffmpeg run puts both into the
// target's temporary (the pictures at exactly 5642/100 frames a second), which is then
// renamed onto the target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/beeper_renderer.h"
#include "host/outputs/atomic_file.h"
#include "host/outputs/video_recording.h"
#include "host/outputs/video_segments.h"

namespace drops::host {

class Mp4Encoder : public VideoEncoder {
 public:
  // `ffmpeg`: the program to run.
  Mp4Encoder(std::uint32_t timer_clock_hz, const std::string& ffmpeg)
      : ffmpeg_(ffmpeg), pictures_(ffmpeg), renderer_(timer_clock_hz) {}

  bool open(const std::string& path, std::string& error) override;
  void add_frame(const platform::Frame& frame) override { pictures_.add_frame(frame); }
  void extend(std::uint64_t periods) override { pictures_.extend(periods); }
  void add_beeper(const platform::BeeperChange& change) override { renderer_.add(change); }
  void catch_up(platform::Cycles now) override;
  bool finish(platform::Cycles end, std::string& error) override;

 private:
  std::string ffmpeg_;
  AtomicFile target_;  // the finished file
  SegmentedH264Encoder pictures_;
  AtomicFile sound_;          // 16-bit little-endian samples at 48 kHz, mono
  AtomicFile encoded_sound_;  // the same as AAC
  api::BeeperRenderer renderer_;
  std::vector<std::int16_t> samples_;
  std::vector<std::uint8_t> sample_bytes_;
};

}  // namespace drops::host
