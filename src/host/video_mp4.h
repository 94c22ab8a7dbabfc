// MP4 recordings through the ffmpeg tool. During the run ffmpeg takes raw frames on a pipe
// (doubled to 1280 x 800, see video_yuv.h) and encodes them as H.264 at exactly 5642/100
// frames a second into a temporary beside the target; the beeper is rendered from virtual
// time into a second temporary. At the end a second ffmpeg run puts both into the target's
// temporary (the sound as AAC), which is then renamed onto the target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/atomic_file.h"
#include "host/beeper_renderer.h"
#include "host/video_ffmpeg.h"
#include "host/video_recording.h"

namespace drops::host {

class Mp4Encoder : public VideoEncoder {
 public:
  // `ffmpeg`: the program to run.
  Mp4Encoder(std::uint32_t timer_clock_hz, std::string ffmpeg)
      : ffmpeg_(std::move(ffmpeg)), renderer_(timer_clock_hz) {}

  bool open(const std::string& path, std::string& error) override;
  void add_frame(const platform::Frame& frame) override;
  void extend(std::uint64_t periods) override;
  void add_beeper(const platform::BeeperChange& change) override { renderer_.add(change); }
  void catch_up(platform::Cycles now) override;
  bool finish(platform::Cycles end, std::string& error) override;

 private:
  std::string ffmpeg_;
  AtomicFile target_;      // the finished file
  AtomicFile video_only_;  // the frames, as the first ffmpeg run encodes them
  AtomicFile sound_;       // 16-bit little-endian samples at 48 kHz, mono
  FfmpegProcess encoder_;
  BeeperRenderer renderer_;
  std::vector<std::uint8_t> yuv_;  // the last frame, as the encoder takes it
  std::vector<std::int16_t> samples_;
  std::vector<std::uint8_t> sample_bytes_;
};

}  // namespace drops::host
