// SPDX-License-Identifier: MIT
#include "host/mp4/h264_segments.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include <fmt/format.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "host/outputs/processors.h"
#include "machine/display.h"

namespace drops::host {

namespace {

using machine::kScreenHeight;
using machine::kScreenWidth;

// A frame period: 50/2821 s (5642/100 frames a second).
constexpr AVRational kFramePeriod{100 / 2, static_cast<int>(machine::kRefreshHundredthsHz / 2)};

std::string av_message(int av_error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(av_error, text, sizeof text);
  return text;
}

// Changed pixels closer than this join one run: a run costs about as much as these bytes.
constexpr int kRunGap = 8;

// Puts the runs of queued frames into pictures of one size and sampling (h264_picture).
class PictureConverter {
 public:
  PictureConverter(bool lossless, bool native)
      : native_(native), full_colour_(h264_picture(lossless, native).full_colour) {
    // Shared colour samples are made from the pixels of both rows of a pair: kept here.
    if (native_ && !full_colour_) pixels_.resize(std::size_t{kScreenWidth} * kScreenHeight);
  }

  void convert(const QueuedFrame& frame, AVFrame* picture) {
    for (std::size_t i = 0; i < frame.palette.size(); ++i) colours_[i] = yuv_of(frame.palette[i]);
    const std::uint8_t* pixels = frame.pixels.data();
    for (const PixelRun& run : frame.runs) {
      if (!native_) {
        doubled_run(pixels, run, picture);
      } else if (full_colour_) {
        full_colour_run(pixels, run, picture);
      } else {
        luma_run(pixels, run, picture);
      }
      pixels += run.length;
    }
    if (!pixels_.empty()) {
      for (const PixelRun& run : frame.runs) shared_colours(run, picture);
    }
  }

 private:
  static std::uint8_t* plane(AVFrame* picture, int index, int row, int x) {
    return picture->data[index] + static_cast<std::ptrdiff_t>(row) * picture->linesize[index] + x;
  }

  // 1280 x 800: a screen pixel is a 2 x 2 square of luma and one sample of each colour plane.
  void doubled_run(const std::uint8_t* source, const PixelRun& run, AVFrame* picture) const {
    std::uint8_t* luma = plane(picture, 0, 2 * run.row, 2 * run.x);
    std::uint8_t* blue = plane(picture, 1, run.row, run.x);
    std::uint8_t* red = plane(picture, 2, run.row, run.x);
    for (int x = 0; x < run.length; ++x) {
      const Yuv& colour = colours_[source[x]];
      luma[2 * x] = colour.y;
      luma[2 * x + 1] = colour.y;
      blue[x] = colour.u;
      red[x] = colour.v;
    }
    std::memcpy(luma + picture->linesize[0], luma, 2 * static_cast<std::size_t>(run.length));
  }

  // 640 x 400 yuv444p: a pixel is one sample of each plane.
  void full_colour_run(const std::uint8_t* source, const PixelRun& run, AVFrame* picture) const {
    std::uint8_t* luma = plane(picture, 0, run.row, run.x);
    std::uint8_t* blue = plane(picture, 1, run.row, run.x);
    std::uint8_t* red = plane(picture, 2, run.row, run.x);
    for (int x = 0; x < run.length; ++x) {
      const Yuv& colour = colours_[source[x]];
      luma[x] = colour.y;
      blue[x] = colour.u;
      red[x] = colour.v;
    }
  }

  // 640 x 400 yuv420p: the luma now, the colour samples once every run is in (they take
  // both rows of a pair).
  void luma_run(const std::uint8_t* source, const PixelRun& run, AVFrame* picture) {
    std::uint8_t* luma = plane(picture, 0, run.row, run.x);
    for (int x = 0; x < run.length; ++x) luma[x] = colours_[source[x]].y;
    std::memcpy(&pixels_[static_cast<std::size_t>(run.row) * kScreenWidth + run.x], source,
                run.length);
  }

  // The colour samples of the 2 x 2 squares a run touches: each the rounded mean of its
  // four pixels'.
  void shared_colours(const PixelRun& run, AVFrame* picture) const {
    const int row = run.row / 2;
    const std::uint8_t* top = &pixels_[static_cast<std::size_t>(2 * row) * kScreenWidth];
    const std::uint8_t* bottom = top + kScreenWidth;
    std::uint8_t* blue = plane(picture, 1, row, 0);
    std::uint8_t* red = plane(picture, 2, row, 0);
    for (int x = run.x / 2; x <= (run.x + run.length - 1) / 2; ++x) {
      const Yuv& a = colours_[top[2 * x]];
      const Yuv& b = colours_[top[2 * x + 1]];
      const Yuv& c = colours_[bottom[2 * x]];
      const Yuv& d = colours_[bottom[2 * x + 1]];
      blue[x] = static_cast<std::uint8_t>((a.u + b.u + c.u + d.u + 2) >> 2);
      red[x] = static_cast<std::uint8_t>((a.v + b.v + c.v + d.v + 2) >> 2);
    }
  }

  bool native_;
  bool full_colour_;
  std::array<Yuv, 256> colours_{};
  std::vector<std::uint8_t> pixels_;  // the screen's colour indices, for shared colours
};

std::size_t bytes_of(const QueuedFrame& frame) {
  return frame.pixels.size() + frame.runs.size() * sizeof(PixelRun) + sizeof frame;
}

void add_run(QueuedFrame& frame, const std::uint8_t* row_pixels, int row, int x, int length) {
  frame.runs.push_back({static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(x),
                        static_cast<std::uint16_t>(length)});
  frame.pixels.insert(frame.pixels.end(), row_pixels + x, row_pixels + x + length);
}

// The runs of row `row` where `now` differs from `before`.
void add_changes(QueuedFrame& frame, const std::uint8_t* now, const std::uint8_t* before, int row) {
  if (std::memcmp(now, before, kScreenWidth) == 0) return;
  int start = -1, last = -1;
  for (int x = 0; x < kScreenWidth; ++x) {
    if (now[x] == before[x]) continue;
    if (start >= 0 && x - last > kRunGap) {
      add_run(frame, now, row, start, last + 1 - start);
      start = -1;
    }
    if (start < 0) start = x;
    last = x;
  }
  add_run(frame, now, row, start, last + 1 - start);
}

// Drops the settings message (an SEI NAL unit) that libx264 puts before the first picture
// of every encoder: the joined stream keeps only the first segment's.
void drop_leading_sei(AVPacket* packet) {
  if (packet->size < 5) return;
  const std::uint32_t length = (std::uint32_t{packet->data[0]} << 24) | (packet->data[1] << 16) |
                               (packet->data[2] << 8) | packet->data[3];
  const int nal_type = packet->data[4] & 0x1F;
  if (nal_type != 6 || length + 4 >= static_cast<std::uint32_t>(packet->size)) return;
  packet->data += length + 4;
  packet->size -= static_cast<int>(length + 4);
}

}  // namespace

bool out_of_memory(int av_error, int error_number) {
  // libx264 says only that it failed ("Generic error in an external library"); the errno
  // its failed allocation left on this thread says why.
  return av_error == AVERROR(ENOMEM) || error_number == ENOMEM;
}

Yuv yuv_of(machine::Rgb colour) {
  const int r = colour.r, g = colour.g, b = colour.b;
  return {static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16),
          static_cast<std::uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128),
          static_cast<std::uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128)};
}

H264Picture h264_picture(bool lossless, bool native) {
  if (!native) return {kScreenWidth * 2, kScreenHeight * 2, false};
  return {kScreenWidth, kScreenHeight, lossless};
}

AVCodecContext* open_h264_encoder(int key_frame_interval, bool lossless, std::string& error,
                                  bool native) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) {
    error = "this libavcodec has no libx264 encoder";
    return nullptr;
  }
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) throw std::bad_alloc();
  const H264Picture picture = h264_picture(lossless, native);
  context->width = picture.width;
  context->height = picture.height;
  context->pix_fmt = picture.full_colour ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
  context->time_base = kFramePeriod;
  context->framerate = av_inv_q(kFramePeriod);
  context->gop_size = key_frame_interval;
  context->thread_count = 1;  // the segments are the threads
  context->color_range = AVCOL_RANGE_MPEG;
  context->colorspace = AVCOL_SPC_SMPTE170M;
  context->color_primaries = AVCOL_PRI_SMPTE170M;
  context->color_trc = AVCOL_TRC_SMPTE170M;
  context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "preset", "ultrafast", 0);
  if (lossless) {
    av_dict_set(&options, "qp", "0", 0);
  } else {
    av_dict_set(&options, "crf", "18", 0);
  }
  errno = 0;
  const int opened = avcodec_open2(context, codec, &options);
  const int cause = errno;
  av_dict_free(&options);
  if (opened < 0 && out_of_memory(opened, cause)) {
    avcodec_free_context(&context);
    throw std::bad_alloc();
  }
  if (opened < 0) {
    error = "the H.264 encoder did not start: " + av_message(opened);
    avcodec_free_context(&context);
    return nullptr;
  }
  return context;
}

// One segment: its queue of frames and the thread that encodes them.
class H264Segments::Segment {
 public:
  Segment(H264Segments& owner, std::int64_t first_frame)
      : owner_(owner), first_frame_(first_frame), thread_([this] { run(); }) {}
  ~Segment() {
    close();
    if (thread_.joinable()) thread_.join();
    for (AVPacket* packet : packets_) av_packet_free(&packet);
  }

  void push(QueuedFrame&& frame) {
    const std::lock_guard lock(guard_);
    queue_.push_back(std::move(frame));
    ready_.notify_one();
  }
  void close() {
    const std::lock_guard lock(guard_);
    closed_ = true;
    ready_.notify_one();
  }
  bool done() const { return done_.load(); }
  // Waits for the thread; the packets then belong to the caller.
  std::vector<AVPacket*> join() {
    close();
    if (thread_.joinable()) thread_.join();
    std::vector<AVPacket*> taken;
    taken.swap(packets_);
    return taken;
  }

 private:
  void run() {
    std::string error;
    AVCodecContext* codec = nullptr;
    AVFrame* picture = nullptr;
    // Memory running out on this thread fails the recording (a short message needs none).
    try {
      codec = open_h264_encoder(kSegmentFrames, owner_.lossless_, error, owner_.native_);
      picture = av_frame_alloc();
      if (codec && picture) {
        picture->format = codec->pix_fmt;
        picture->width = codec->width;
        picture->height = codec->height;
        if (av_frame_get_buffer(picture, 0) < 0) throw std::bad_alloc();
      } else if (codec) {
        throw std::bad_alloc();
      }
      if (error.empty()) encode_all(codec, picture, error);
    } catch (const std::bad_alloc&) {
      error = H264Segments::kOutOfMemory;
    }
    // What is left in the queue (after a failure) is let go, without taking memory (a new
    // deque would), as memory may be what failed.
    std::size_t freed = 0;
    {
      const std::lock_guard lock(guard_);
      for (const QueuedFrame& frame : queue_) freed += bytes_of(frame);
      queue_.clear();
    }
    owner_.release(freed, error);
    av_frame_free(&picture);
    avcodec_free_context(&codec);
#ifdef __GLIBC__
    // The encoder's memory back to the system: the next segment's encoder allocates its
    // own, often from another thread's heap, and freed heaps would otherwise pile up
    // (glibc's arenas; Windows' heap gives freed memory back by itself).
    ::malloc_trim(0);
#endif
    done_ = true;
  }

  void encode_all(AVCodecContext* codec, AVFrame* picture, std::string& error) {
    PictureConverter converter(owner_.lossless_, owner_.native_);
    std::int64_t next = first_frame_;
    for (;;) {
      QueuedFrame frame;
      {
        std::unique_lock lock(guard_);
        ready_.wait(lock, [this] { return closed_ || !queue_.empty(); });
        if (queue_.empty()) break;
        frame = std::move(queue_.front());
        queue_.pop_front();
      }
      if (av_frame_make_writable(picture) < 0) throw std::bad_alloc();
      converter.convert(frame, picture);
      owner_.release(bytes_of(frame), error);
      for (std::uint64_t i = 0; i < frame.periods; ++i) {
        picture->pts = next++;
        if (!send(codec, picture, error)) return;
      }
    }
    send(codec, nullptr, error);
  }

  bool send(AVCodecContext* codec, AVFrame* picture, std::string& error) {
    errno = 0;
    int result = avcodec_send_frame(codec, picture);
    int cause = errno;
    while (result >= 0) {
      AVPacket* packet = av_packet_alloc();
      if (!packet) throw std::bad_alloc();
      errno = 0;
      result = avcodec_receive_packet(codec, packet);
      cause = errno;
      if (result < 0) {
        av_packet_free(&packet);
        break;
      }
      if (packets_.empty() && first_frame_ > 0) drop_leading_sei(packet);
      packets_.push_back(packet);
    }
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (out_of_memory(result, cause)) throw std::bad_alloc();
    error = "the H.264 encoder failed: " + av_message(result);
    return false;
  }

  H264Segments& owner_;
  std::int64_t first_frame_;
  std::mutex guard_;
  std::condition_variable ready_;
  std::deque<QueuedFrame> queue_;
  bool closed_ = false;
  std::atomic<bool> done_{false};
  std::vector<AVPacket*> packets_;
  std::thread thread_;  // last: it starts once the rest is built
};

H264Segments::H264Segments(int encoders, bool lossless, bool native)
    : most_encoders_(encoders > 0 ? static_cast<std::size_t>(encoders)
                                  : static_cast<std::size_t>(
                                        std::clamp(processors_available(), 1, kMostEncoders))),
      lossless_(lossless),
      native_(native) {}

H264Segments::~H264Segments() {
  segments_.clear();
  for (AVPacket* packet : done_) av_packet_free(&packet);
}

void H264Segments::release(std::size_t bytes, const std::string& error) {
  const std::lock_guard lock(bytes_guard_);
  queued_bytes_ -= std::min(queued_bytes_, bytes);
  if (!error.empty() && failure_.empty()) {
    // On an encoder's thread: a copy that cannot be made says why in a short string, which
    // needs no memory of its own.
    try {
      failure_ = error;
    } catch (const std::bad_alloc&) {
      failure_ = kOutOfMemory;
    }
  }
  bytes_freed_.notify_all();
}

std::string H264Segments::failure() {
  const std::lock_guard lock(bytes_guard_);
  return failure_;
}

void H264Segments::start_segment() {
  if (!segments_.empty()) segments_.back()->close();
  while (segments_.size() >= most_encoders_) collect_oldest();
  try {
    segments_.push_back(std::make_unique<Segment>(*this, static_cast<std::int64_t>(frames_)));
  } catch (const std::system_error&) {
    // A thread that cannot be started (no room for its stack) is memory running out too.
    throw std::bad_alloc();
  }
}

void H264Segments::collect_oldest() {
  std::vector<AVPacket*> packets = segments_.front()->join();
  segments_.pop_front();
  done_.insert(done_.end(), packets.begin(), packets.end());
}

void H264Segments::queue(QueuedFrame&& frame) {
  const std::size_t bytes = bytes_of(frame);
  {
    // The run waits while the queues are full (unless nothing could free them).
    std::unique_lock lock(bytes_guard_);
    bytes_freed_.wait(lock, [&] {
      return queued_bytes_ + bytes <= kMostQueuedBytes || queued_bytes_ == 0 || !failure_.empty();
    });
    queued_bytes_ += bytes;
  }
  segments_.back()->push(std::move(frame));
}

void H264Segments::add(const machine::Frame& frame, std::uint64_t periods) {
  QueuedFrame changed;
  changed.palette = frame.palette;
  const bool whole = !has_last_ || frame.palette != last_.palette || frames_ % kSegmentFrames == 0;
  if (&frame != &last_) {
    if (!whole) {
      // Only the rows the frame says changed since the one given last can differ.
      const machine::FrameRows rows = frame.rows_changed_since(last_.changes.stamp);
      for (int row = 0; row < kScreenHeight; ++row) {
        if (rows[row]) add_changes(changed, frame.row(row), last_.row(row), row);
      }
    }
    machine::copy_changed_rows(frame, last_);
    has_last_ = true;
  }
  if (periods == 0) return;
  if (frames_ % kSegmentFrames == 0) start_segment();
  if (whole) {
    // A new segment, or new colours: the whole picture.
    for (int row = 0; row < kScreenHeight; ++row) {
      add_run(changed, last_.pixels.data() + static_cast<std::ptrdiff_t>(row) * kScreenWidth, row,
              0, kScreenWidth);
    }
  }
  const std::uint64_t here =
      std::min<std::uint64_t>(periods, kSegmentFrames - frames_ % kSegmentFrames);
  changed.periods = here;
  frames_ += here;
  queue(std::move(changed));
  extend(periods - here);
}

void H264Segments::extend(std::uint64_t periods) {
  while (periods > 0 && has_last_) {
    if (frames_ % kSegmentFrames == 0) {
      // The rest starts a segment: add() gives it the whole picture.
      add(last_, periods);
      return;
    }
    QueuedFrame same;
    same.palette = last_.palette;
    same.periods = std::min<std::uint64_t>(periods, kSegmentFrames - frames_ % kSegmentFrames);
    frames_ += same.periods;
    periods -= same.periods;
    queue(std::move(same));
  }
}

std::vector<AVPacket*> H264Segments::take_done(bool wait) {
  // The oldest segments that are done (or, with `wait`, the oldest one) are collected,
  // never the one being filled.
  while (segments_.size() > 1 && (wait || segments_.front()->done())) {
    collect_oldest();
    wait = false;
  }
  std::vector<AVPacket*> taken;
  taken.swap(done_);
  return taken;
}

std::vector<AVPacket*> H264Segments::finish() {
  if (!segments_.empty()) segments_.back()->close();
  while (!segments_.empty()) collect_oldest();
  std::vector<AVPacket*> taken;
  taken.swap(done_);
  return taken;
}

}  // namespace drops::host
