// SPDX-License-Identifier: MIT
// Pictures of the text plane over the graphics, compared with committed PNGs: the prompt on
// row 25 of an otherwise empty screen, and the error report with its Japanese message.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/outputs/png.h"
#include "machine/machine.h"
#include "program/animation/test_module.h"
#include "program/lifetime/program.h"
#include "run_binary.h"

namespace drops::host {
namespace {

// Keeps the first frame shown at or after a virtual time.
class FrameAt : public machine::HostInterface {
 public:
  explicit FrameAt(machine::Cycles at) : at_(at) {}
  bool wants_frame(machine::Cycles now) override { return !frame && now >= at_; }
  void on_frame(const machine::Frame& shown, machine::Cycles) override { frame = shown; }
  std::optional<machine::Frame> frame;

 private:
  machine::Cycles at_;
};

void expect_picture(const machine::Frame& frame, const std::string& name) {
  const std::string expected = std::string(DROPS_EXPECTED_DIR) + "/" + name;
  std::string error;
  if (testing::update_expected()) {
    ASSERT_TRUE(write_png(expected, frame_image(frame), error)) << error;
  }
  int width = 0, height = 0;
  std::vector<machine::Rgb> pixels;
  ASSERT_TRUE(read_png_rgb(expected, width, height, pixels, error)) << error;
  ASSERT_EQ(width, machine::kScreenWidth);
  ASSERT_EQ(height, machine::kScreenHeight);
  int differing = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!(pixels[y * width + x] == frame.rgb(x, y))) ++differing;
    }
  }
  EXPECT_EQ(differing, 0) << name << " differs; rerun with DROPS_UPDATE_EXPECTED=1 to renew it";
}

machine::Frame frame_of_run(machine::MachineConfig config, double seconds, machine::Cycles key_at) {
  FrameAt host(machine::seconds_to_cycles(seconds));
  machine::Machine machine(config, &host);
  machine::KeyStroke esc;
  esc.character = 0x1B;
  machine.keyboard().schedule(key_at, esc);
  machine.keyboard().close_input();
  lifetime::run_program(machine, animation::run_test_module);
  EXPECT_TRUE(host.frame.has_value());
  return host.frame.value_or(machine::Frame{});
}

TEST(ScreenPictures, PromptOnRow25OfAnEmptyScreen) {
  machine::MachineConfig config;
  config.stdout_is_console = false;
  const machine::Frame frame = frame_of_run(config, 1.0, 2 * machine::kCyclesPerSecond);
  expect_picture(frame, "prompt.png");
}

TEST(ScreenPictures, ErrorReportWithItsJapaneseMessage) {
  machine::MachineConfig config;  // the console on both sides: the report goes on screen
  config.text_lines = 20;
  const machine::Frame frame = frame_of_run(config, 1.0, 2 * machine::kCyclesPerSecond);
  expect_picture(frame, "error_report.png");
}

}  // namespace
}  // namespace drops::host
