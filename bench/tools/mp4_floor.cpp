// SPDX-License-Identifier: MIT
// The floor of the MP4 figures: the frames of a whole run (as `drops --headless --keys ''
// --record-video` records them) encoded in this process as one libx264 stream with the
// recording's settings, on one thread, each frame converted only where it changed. Writes
// the stream's size on standard output; bench/outputs measures its CPU time.
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include "host/mp4/h264_segments.h"
#include "host/outputs/video_recording.h"
#include "machine/machine.h"
#include "program/animation/test_module.h"
#include "program/lifetime/program.h"

namespace drops {
namespace {

using machine::kScreenHeight;
using machine::kScreenWidth;

class OneStream : public host::VideoEncoder {
 public:
  bool open(const std::string&, std::string& error) override {
    codec_ = host::open_h264_encoder(host::H264Segments::kSegmentFrames, false, error);
    picture_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!codec_ || !picture_ || !packet_) return false;
    picture_->format = AV_PIX_FMT_YUV420P;
    picture_->width = codec_->width;
    picture_->height = codec_->height;
    return av_frame_get_buffer(picture_, 0) >= 0;
  }
  ~OneStream() override {
    av_packet_free(&packet_);
    av_frame_free(&picture_);
    avcodec_free_context(&codec_);
  }
  void add_frame(const machine::Frame& frame) override {
    if (av_frame_make_writable(picture_) < 0) return;
    std::array<host::Yuv, machine::kFrameColours> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = host::yuv_of(frame.palette[i]);
    const bool all = frame.palette_changed_since(last_);
    const machine::FrameRows rows = frame.rows_changed_since(last_);
    last_ = frame.changes.stamp;
    for (int y = 0; y < kScreenHeight; ++y) {
      if (!all && !rows[y]) continue;
      const std::uint8_t* in = frame.row(y);
      std::uint8_t* luma =
          picture_->data[0] + static_cast<std::ptrdiff_t>(2 * y) * picture_->linesize[0];
      std::uint8_t* blue =
          picture_->data[1] + static_cast<std::ptrdiff_t>(y) * picture_->linesize[1];
      std::uint8_t* red =
          picture_->data[2] + static_cast<std::ptrdiff_t>(y) * picture_->linesize[2];
      for (int x = 0; x < kScreenWidth; ++x) {
        const host::Yuv& colour = colours[in[x]];
        luma[2 * x] = luma[2 * x + 1] = colour.y;
        blue[x] = colour.u;
        red[x] = colour.v;
      }
      std::memcpy(luma + picture_->linesize[0], luma, 2 * kScreenWidth);
    }
    extend(1);
  }
  void extend(std::uint64_t periods) override {
    for (std::uint64_t i = 0; i < periods; ++i) {
      picture_->pts = next_++;
      send(picture_);
    }
  }
  bool finish(machine::Cycles, std::string&) override {
    send(nullptr);
    std::printf("%lld\n", static_cast<long long>(bytes_));
    return true;
  }

 private:
  void send(AVFrame* picture) {
    if (avcodec_send_frame(codec_, picture) < 0) return;
    while (avcodec_receive_packet(codec_, packet_) >= 0) {
      bytes_ += packet_->size;
      av_packet_unref(packet_);
    }
  }

  AVCodecContext* codec_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVPacket* packet_ = nullptr;
  machine::FrameStamp last_;
  std::int64_t next_ = 0;
  std::int64_t bytes_ = 0;
};

class FrameHost : public machine::HostInterface {
 public:
  host::VideoRecording recording{std::make_unique<OneStream>()};
  bool wants_frame(machine::Cycles) override { return true; }
  void on_frame(const machine::Frame& frame, machine::Cycles now) override {
    recording.add_refresh(frame, now);
  }
};

}  // namespace
}  // namespace drops

int main() {
  using namespace drops;
  av_log_set_level(AV_LOG_QUIET);
  FrameHost host;
  std::string error;
  if (!host.recording.open("", error)) {
    std::fprintf(stderr, "drops_mp4_floor: %s\n", error.c_str());
    return 1;
  }
  machine::MachineConfig config;
  config.stdout_is_console = false;
  auto machine = std::make_unique<machine::Machine>(config, &host);
  machine->keyboard().close_input();
  try {
    lifetime::run_program(*machine, animation::run_test_module);
  } catch (const machine::HostEndRequest&) {
  }
  machine::Frame screen;
  machine->display().compose(screen);
  return host.recording.finish(screen, machine->now(), error) ? 0 : 1;
}
