// SPDX-License-Identifier: MIT
#include "host/run/run_host.h"

#include <gtest/gtest.h>

#include "host/outputs/png.h"
#include "host/run/headless.h"
#include "host/scratch_folder.h"

namespace drops::host {
namespace {

using machine::Cycles;
using machine::Display;
using machine::Machine;
using testing::ScratchFolder;

// The colour at (10, 10) of a saved screenshot.
machine::Rgb colour_at_10_10(const std::string& path) {
  int width = 0, height = 0;
  std::vector<machine::Rgb> pixels;
  std::string error;
  EXPECT_TRUE(read_png_rgb(path, width, height, pixels, error)) << error;
  if (pixels.empty()) return {};
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 400);
  return pixels[10 * 640 + 10];
}

// Runs the clock up to `time` in small steps, as operations would.
void run_until(Machine& machine, Cycles time) {
  while (machine.now() < time) machine.charge(std::min<Cycles>(1000, time - machine.now()));
}

// The machine's refreshes and trace handed to a front end's outputs as a session hands
// them, with no seek: session time is virtual time.
class OutputsHost final : public machine::HostInterface {
 public:
  explicit OutputsHost(RunHost& outputs) : outputs_(outputs) {}
  void attach(Machine& machine) { machine_ = &machine; }

  void on_refresh(Machine& machine) override { outputs_.on_refresh(moment_of(machine)); }
  bool wants_frame(Cycles /*now*/) override { return outputs_.wants_frame(moment_of(*machine_)); }
  void on_frame(const machine::Frame& frame, Cycles /*now*/) override {
    outputs_.on_frame(frame, moment_of(*machine_));
  }
  bool tracing() const override { return outputs_.wants_trace(); }
  void on_trace(const machine::TraceEvent& event) override { outputs_.on_trace(event); }

 private:
  static session::Moment moment_of(Machine& machine) {
    return {.now = machine.now(),
            .session = machine.now(),
            .next_refresh = machine.clock().due(machine::TimedEvent::kDisplayRefresh)};
  }
  RunHost& outputs_;
  Machine* machine_ = nullptr;
};

// The outputs' finish, for a machine driven by hand.
bool finish(RunHost& host, Machine& machine, std::string& error) {
  return host.finish_outputs(machine, machine.now(), 0, {}, error);
}

TEST(RunHost, ScreenshotShowsTheFrameOfTheLastRefreshAtOrBeforeItsTime) {
  ScratchFolder scratch;
  Options options;
  options.keys.emplace();  // a keyboard that is never touched
  options.screenshots = {{scratch.file("before_first.png"), 0},
                         {scratch.file("second.png"), Display::refresh_time(3) - 1},
                         {scratch.file("third.png"), Display::refresh_time(3)},
                         {scratch.file("after_end.png"), Display::refresh_time(50)}};
  HeadlessHost host(options);
  std::string error;
  ASSERT_TRUE(host.open_outputs(error)) << error;
  OutputsHost outputs(host);
  Machine machine(options.machine, &outputs);
  outputs.attach(machine);
  auto& vram = machine.graphics().vram();
  machine.graphics().set_display_on(true);
  const machine::Frame colours = [&] {
    machine::Frame frame;
    machine.display().compose(frame);
    return frame;
  }();

  for (int a = 1; a <= 4; ++a) {
    for (int b = a + 1; b <= 4; ++b) ASSERT_NE(colours.palette[a], colours.palette[b]);
  }

  vram.set_pixel(0, 10, 10, 1);
  run_until(machine, Display::refresh_time(2) - 10);
  vram.set_pixel(0, 10, 10, 2);  // shown from refresh 2
  run_until(machine, Display::refresh_time(3) - 10);
  vram.set_pixel(0, 10, 10, 3);  // shown from refresh 3
  run_until(machine, Display::refresh_time(4) + 10);
  vram.set_pixel(0, 10, 10, 4);  // drawn after the last refresh, before the end
  // The run never reached the last screenshot's time: it is not written, and said.
  EXPECT_FALSE(finish(host, machine, error));
  EXPECT_NE(error.find("after_end.png: not written: the run ended at"), std::string::npos) << error;

  EXPECT_EQ(colour_at_10_10(scratch.file("before_first.png")), colours.palette[1]);
  EXPECT_EQ(colour_at_10_10(scratch.file("second.png")), colours.palette[2]);
  EXPECT_EQ(colour_at_10_10(scratch.file("third.png")), colours.palette[3]);
  EXPECT_FALSE(std::filesystem::exists(scratch.file("after_end.png")));
}

TEST(RunHost, OutputsThatCannotBeFinishedAreSaid) {
  ScratchFolder scratch;
  Options options;
  options.keys.emplace();
  options.trace_path = scratch.file("gone/trace.jsonl");
  std::filesystem::create_directory(scratch.folder() / "gone");
  HeadlessHost host(options);
  std::string error;
  ASSERT_TRUE(host.open_outputs(error)) << error;
  OutputsHost outputs(host);
  Machine machine(options.machine, &outputs);
  outputs.attach(machine);
  machine.trace("cycle", {{"n", std::int64_t{1}}});
  std::filesystem::remove_all(scratch.folder() / "gone");
  EXPECT_FALSE(finish(host, machine, error));
  EXPECT_NE(error.find("trace.jsonl"), std::string::npos) << error;
}

TEST(ConsoleStream, ConvertsShiftJisAndDropsEscapeSequencesOnTheConsole) {
  const std::string prompt = "\x89\xbd\x82\xa9\x83\x4c\x81\x5b";  // 何かキー in Shift-JIS
  const std::string bytes = "\x1b[>1hA\\~" + prompt + "\x1b[25;1H\r\n";
  const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           bytes.size());
  ConsoleStream console(ConsoleEncoding::kUtf8, true, -1);
  EXPECT_EQ(console.convert(span), "A\\~何かキー\r\n");
  ConsoleStream original(ConsoleEncoding::kShiftJis, true, -1);
  EXPECT_EQ(original.convert(span), "A\\~" + prompt + "\r\n");
  ConsoleStream redirected(ConsoleEncoding::kUtf8, false, -1);
  EXPECT_EQ(redirected.convert(span), "\x1b[>1hA\\~何かキー\x1b[25;1H\r\n");
}

TEST(ConsoleStream, CharacterCutBetweenWritesCompletes) {
  ConsoleStream console(ConsoleEncoding::kUtf8, true, -1);
  const std::uint8_t lead[] = {0x89}, trail[] = {0xbd};
  EXPECT_EQ(console.convert(lead), "");
  EXPECT_EQ(console.convert(trail), "何");
}

}  // namespace
}  // namespace drops::host
