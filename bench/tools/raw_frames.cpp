// The frames of a whole run (as `drops --headless --keys '' --record-video` records them)
// as raw 640 x 400 paletted pictures on standard output, each followed by its palette (256
// entries of 0xAARRGGBB, little-endian): what ffmpeg reads as -f rawvideo -pixel_format
// pal8, for bench/outputs to encode as one x264 stream, the floor of the MP4 figures.
#include <cstdio>
#include <memory>
#include <vector>

#include "animation/test_module.h"
#include "host/outputs/video_recording.h"
#include "lifetime/program.h"
#include "platform/machine.h"

namespace drops {
namespace {

class RawFrames : public host::VideoEncoder {
 public:
  bool open(const std::string&, std::string&) override { return true; }
  void add_frame(const platform::Frame& frame) override {
    picture_.assign(frame.pixels.begin(), frame.pixels.end());
    picture_.resize(frame.pixels.size() + 256 * 4, 0);
    std::uint8_t* entry = &picture_[frame.pixels.size()];
    for (const platform::Rgb colour : frame.palette) {
      entry[0] = colour.b;
      entry[1] = colour.g;
      entry[2] = colour.r;
      entry[3] = 0xFF;
      entry += 4;
    }
    extend(1);
  }
  void extend(std::uint64_t periods) override {
    for (std::uint64_t i = 0; i < periods; ++i)
      std::fwrite(picture_.data(), 1, picture_.size(), stdout);
  }
  bool finish(platform::Cycles, std::string&) override { return std::fflush(stdout) == 0; }

 private:
  std::vector<std::uint8_t> picture_;
};

class FrameHost : public platform::HostInterface {
 public:
  host::VideoRecording recording{std::make_unique<RawFrames>()};
  bool wants_frame(platform::Cycles) override { return true; }
  void on_frame(const platform::Frame& frame, platform::Cycles now) override {
    recording.add_refresh(frame, now);
  }
};

}  // namespace
}  // namespace drops

int main() {
  using namespace drops;
  FrameHost host;
  platform::MachineConfig config;
  config.stdout_is_console = false;
  auto machine = std::make_unique<platform::Machine>(config, &host);
  machine->keyboard().close_input();
  try {
    lifetime::run_program(*machine, animation::run_test_module);
  } catch (const platform::HostEndRequest&) {
  }
  platform::Frame screen;
  machine->display().compose(screen);
  std::string error;
  return host.recording.finish(screen, machine->now(), error) ? 0 : 1;
}
