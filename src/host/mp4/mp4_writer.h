// SPDX-License-Identifier: MIT
// MP4 recordings made in this process by libavcodec and libavformat: the frames as one
// H.264 stream (libx264, see H264Segments) and the beeper as AAC, muxed into the target's
// AtomicFile as they come. Nothing but the file is written, and no other process runs.
//
// The pictures run at exactly 5642/100 frames a second: the track's clock ticks 2821
// times a second and a frame lasts 50 ticks. A key frame starts every 564 frames (10 s),
// so that players can seek.
//
// A seekable target gets a plain MP4 whose index follows the media (written at the end
// without reading the file back, so nothing of it is held in memory); a stream (a pipe)
// gets a fragmented MP4, which needs no seeking back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/mp4/h264_segments.h"
#include "host/outputs/atomic_file.h"
#include "host/outputs/video_recording.h"
#include "session/beeper_renderer.h"
#include "session/speaker_filter.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;

namespace drops::host {

class Mp4Writer : public VideoEncoder {
 public:
  // `encoders`: how many segments encode at once (0: one per processor it may use).
  // `lossless`: x264's lossless mode (see VideoQuality); `native_size`: 640 x 400 pictures
  // (see H264Segments).
  explicit Mp4Writer(std::uint32_t timer_clock_hz, int encoders = 0, bool lossless = false,
                     bool filtered_sound = false, bool native_size = false);
  ~Mp4Writer() override;
  Mp4Writer(const Mp4Writer&) = delete;
  Mp4Writer& operator=(const Mp4Writer&) = delete;

  bool open(const std::string& path, std::string& error) override;
  void add_frame(const machine::Frame& frame) override;
  void extend(std::uint64_t periods) override;
  void add_beeper(const machine::BeeperChange& change) override { renderer_.add(change); }
  void catch_up(machine::Cycles now) override;
  void complete(machine::Cycles end) override;
  bool finish(machine::Cycles end, std::string& error) override;

 private:
  bool open_video(std::string& error);
  bool open_audio(std::string& error);
  // Muxes the encoded pictures in `packets` (and frees them).
  void write_pictures(std::vector<AVPacket*> packets);
  // Encodes the whole AAC frames of samples_ (all of them, the last one short, when `last`).
  void send_samples(bool last);
  // Sends `frame` (nullptr: the end) to the sound encoder and muxes what comes out.
  void encode_sound(AVFrame* frame);
  void fail(const std::string& what, int av_error);
  void release();

  AtomicFile file_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* video_stream_ = nullptr;
  AVStream* audio_stream_ = nullptr;
  AVFrame* sound_ = nullptr;  // one AAC frame of float samples
  AVPacket* packet_ = nullptr;
  H264Segments pictures_;
  bool lossless_;
  bool native_size_;
  bool filtered_sound_;
  session::SpeakerFilter filter_;
  std::int64_t samples_sent_ = 0;
  session::BeeperRenderer renderer_;
  std::vector<std::int16_t> samples_;  // rendered, not yet encoded
  std::string failure_;                // the first failure; nothing more is written after it
  bool completed_ = false;             // complete() has done its work
};

}  // namespace drops::host
