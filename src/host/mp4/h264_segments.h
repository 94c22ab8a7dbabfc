// SPDX-License-Identifier: MIT
// The H.264 stream of an MP4 recording, made by several libx264 encoders at once, each on
// a thread of its own and each on one contiguous segment of 564 frames: exactly the frames
// between two key frames of one stream with the same settings, so the segments joined in
// order are that stream, and every processor encodes. (libx264's own frame threads were
// measured too: these frames, mostly unchanged from one to the next, keep its one feeding
// thread busy, and more threads than 4 made it slower, not faster.)
//
// The run goes on while the segments encode, far ahead of them: each frame waits in its
// segment's queue as just the runs of pixels that changed since the frame before (the
// whole picture at a segment's start or a change of colours), and the run waits when the
// queues hold kMostQueuedBytes. The encoded segments stay in memory until they are muxed in order.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machine/frame.h"

struct AVCodecContext;
struct AVPacket;

namespace drops::host {

// A colour as BT.601 luma and colour differences, limited range.
struct Yuv {
  std::uint8_t y = 16, u = 128, v = 128;
};
Yuv yuv_of(machine::Rgb colour);

// Whether a libavcodec call that failed with `av_error`, leaving `error_number` in errno,
// failed for want of memory.
bool out_of_memory(int av_error, int error_number);

// The pictures' size and sampling: 1280 x 800 yuv420p (each screen pixel a 2 x 2 square of
// luma with one sample of each colour plane, so the colours are exact), or with `native`
// 640 x 400: yuv420p, each colour sample the mean of a 2 x 2 square of pixels, as players
// expect it, or in the lossless mode yuv444p, every pixel's colours its own, so that a
// lossless recording decodes to the frames' colours at either size.
struct H264Picture {
  int width, height;
  bool full_colour;  // yuv444p
};
H264Picture h264_picture(bool lossless, bool native);

// A libx264 encoder with the recording's settings (h264_picture's size and sampling, preset
// ultrafast, CRF 18, or with `lossless` x264's lossless mode (QP 0), a key frame every
// `key_frame_interval` frames, BT.601 tags, global headers as MP4 wants them). Nullptr with
// `error`.
AVCodecContext* open_h264_encoder(int key_frame_interval, bool lossless, std::string& error,
                                  bool native = false);

// A run of pixels on one row.
struct PixelRun {
  std::uint16_t row = 0, x = 0, length = 0;
};

// One frame as queued: the runs of the picture that changed, shown for `periods` periods.
struct QueuedFrame {
  std::array<machine::Rgb, machine::kFrameColours> palette{};
  std::vector<PixelRun> runs;
  std::vector<std::uint8_t> pixels;  // the runs' pixels, one after the other
  std::uint64_t periods = 1;
};

class H264Segments {
 public:
  static constexpr int kSegmentFrames = 564;  // 10 s: also the key frame interval
  // The failure() of an encoder that ran out of memory.
  static constexpr const char* kOutOfMemory = "out of memory";
  static constexpr std::size_t kMostQueuedBytes = std::size_t{16} << 20;
  // An encoder holds about 20 MB: more than 6 at once would take the recording past its
  // memory budget of 200 MB.
  static constexpr int kMostEncoders = 6;

  // `encoders`: how many segments encode at once (0: one per processor the process may
  // run on, within its CPU quota, at most kMostEncoders).
  // `lossless`: every encoder in x264's lossless mode; `native`: 640 x 400 pictures (see
  // h264_picture).
  explicit H264Segments(int encoders = 0, bool lossless = false, bool native = false);
  ~H264Segments();
  H264Segments(const H264Segments&) = delete;
  H264Segments& operator=(const H264Segments&) = delete;

  // `frame` for `periods` frame periods (periods 0: nothing).
  void add(const machine::Frame& frame, std::uint64_t periods);
  // The frame given last, `periods` more periods.
  void extend(std::uint64_t periods);

  // Encoded packets of the segments done, in stream order (timestamps in frame periods);
  // `wait`: first waits for the oldest segment still encoding. The caller owns them.
  std::vector<AVPacket*> take_done(bool wait);
  // No more frames: waits for every segment and returns the rest of the stream.
  std::vector<AVPacket*> finish();

  std::uint64_t frames() const { return frames_; }
  // The first failure of any encoder, or "".
  std::string failure();

 private:
  class Segment;

  void queue(QueuedFrame&& frame);
  void start_segment();
  void collect_oldest();
  // From an encoder's thread: `bytes` left its queue; `error`, if not empty, is a failure.
  void release(std::size_t bytes, const std::string& error);

  std::size_t most_encoders_;
  bool lossless_;
  bool native_;
  std::deque<std::unique_ptr<Segment>> segments_;  // oldest first; the newest is being filled
  std::uint64_t frames_ = 0;                       // periods queued
  machine::Frame last_;                            // the frame given last (a whole copy)
  bool has_last_ = false;
  std::vector<AVPacket*> done_;  // packets of finished segments, not yet taken

  // The queues' bytes, shared with the encoders' threads.
  std::mutex bytes_guard_;
  std::condition_variable bytes_freed_;
  std::size_t queued_bytes_ = 0;
  std::string failure_;
};

}  // namespace drops::host
