// The H.264 stream of an MP4 recording, made by several ffmpeg processes at once. Frames
// are written as raw 640 x 400 paletted pictures into chunk files beside the target; each
// full chunk is encoded by an ffmpeg of its own while the run goes on, and the encoded
// pieces are appended in their order to one stream. Files and separate processes keep the
// encoders busy in parallel without the run waiting on a pipe for each frame.
//
// Each piece is doubled to 1280 x 800 with nearest-neighbour scaling, so the colour
// subsampling of yuv420p gives every screen pixel its own colour sample, and tagged with the
// BT.601 matrix of the conversion. Each piece starts with a key frame, so the pieces join
// into one valid stream.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/outputs/atomic_file.h"
#include "host/outputs/video_ffmpeg.h"
#include "platform/frame.h"

namespace drops::host {

class SegmentedH264Encoder {
 public:
  // The frames of one chunk: about 0.57 s of the recording. Small chunks keep more
  // encoders busy at once and leave less to encode after the run has ended.
  static constexpr std::uint64_t kChunkFrames = 32;

  // `ffmpeg`: the program; `most_processes`: how many encode at once (0: one fewer than the
  // host's processors, at least 1 and at most 8).
  explicit SegmentedH264Encoder(std::string ffmpeg, int most_processes = 0);

  // Starts the stream's temporary beside `target`. False with `error`.
  bool open(const std::string& target, std::string& error);
  void add_frame(const platform::Frame& frame);
  // The last frame `periods` more times.
  void extend(std::uint64_t periods);
  // Encodes the last chunk and waits for every encoder: the stream is then complete in
  // stream_path(). False with `error` when an encoder failed.
  bool finish(std::string& error);
  // The stream's temporary; removed with this object.
  const std::string& stream_path() const { return stream_.temporary_path(); }
  std::uint64_t frames() const { return frames_; }

 private:
  struct Segment {
    AtomicFile chunk;    // the raw frames
    AtomicFile encoded;  // what ffmpeg made of them
    FfmpegProcess encoder;
  };

  void write_frame();
  bool start_chunk();
  void encode_chunk();
  void collect_oldest();
  void fail(const std::string& error);

  std::string ffmpeg_;
  std::size_t most_processes_;
  std::string target_;
  AtomicFile stream_;
  std::unique_ptr<Segment> filling_;  // the chunk being written
  std::uint64_t chunk_frames_ = 0;
  std::deque<std::unique_ptr<Segment>> encoding_;  // oldest first
  std::vector<std::uint8_t> picture_;              // the last frame: its pixels, then its palette
  std::uint64_t frames_ = 0;
  std::string failure_;  // the first failure; nothing more is encoded after it
};

}  // namespace drops::host
