// Every display refresh of the whole run with an untouched keyboard (to the stop at the
// 395th landing): a hash of each composed frame and every change of the beeper, compared
// as text with tests/expected/full_run.frames.txt. Runs in both configurations that
// scripts/test builds, so the optimised and the unoptimised core must agree with it.
//
// Drawing may be batched or skipped where nothing can see it; the second test holds the
// run that composes no frame to the golden run's beeper changes and to what it leaves
// behind (its last line: trace, pages, text and palette checksums).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <zlib.h>

#include "animation/test_module.h"
#include "lifetime/program.h"
#include "platform/machine.h"
#include "run_binary.h"

namespace drops::animation {
namespace {

const std::string kExpectedFrames = std::string(DROPS_EXPECTED_DIR) + "/full_run.frames.txt";

// The frame's hash: zlib's CRC-32 of its pixels and then its palette. zlib is built
// optimised in every configuration, so 40,000 frames hash quickly in the sanitized build.
std::uint32_t frame_hash(const platform::Frame& frame) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, frame.pixels.data(), static_cast<uInt>(frame.pixels.size()));
  crc = crc32(crc, reinterpret_cast<const Bytef*>(frame.palette.data()), sizeof frame.palette);
  return static_cast<std::uint32_t>(crc);
}

std::string hex32(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return text;
}

// What the display's picture is made of: page 0, the palette, the display switch and
// the text plane. Two refreshes with the same inputs compose the same frame.
std::uint64_t display_inputs_key(const platform::Machine& machine) {
  const platform::GraphicsBios& graphics = machine.graphics();
  const platform::TextDisplay& text = machine.text();
  std::uint16_t palette[16];
  for (int colour = 0; colour < 16; ++colour) palette[colour] = graphics.palette_code(colour);
  const std::uint8_t switches[] = {graphics.display_on(), graphics.sixteen_colours(),
                                   static_cast<std::uint8_t>(text.rows())};
  // Two checksums of the same bytes, so that 10,000 distinct pictures cannot share a key.
  uLong crc = crc32(0L, Z_NULL, 0), adler = adler32(0L, Z_NULL, 0);
  auto add = [&](const void* data, std::size_t bytes) {
    crc = crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(bytes));
    adler = adler32(adler, static_cast<const Bytef*>(data), static_cast<uInt>(bytes));
  };
  add(graphics.vram().planes()[0].data(), sizeof graphics.vram().planes()[0]);
  add(text.codes().data(), sizeof text.codes());
  add(text.attributes().data(), sizeof text.attributes());
  add(palette, sizeof palette);
  add(switches, sizeof switches);
  return std::uint64_t{crc} << 32 | adler;
}

// A host that records what a viewer and a listener get: each refresh's frame hash, the
// beeper's changes, and the trace events (time, name, fields). A frame is composed at
// every refresh whose display inputs have not been composed before: 40,000 composes
// would take minutes in the sanitized build, and about 10,000 distinct pictures do.
class RecordingViewer : public platform::HostInterface {
 public:
  explicit RecordingViewer(bool composes) : composes_(composes) {}

  void on_refresh(platform::Machine& machine) override {
    ++refreshes_;
    if (composes_) inputs_key_ = display_inputs_key(machine);
  }
  bool wants_frame(platform::Cycles now) override {
    if (!composes_) return false;
    const auto known = frame_hashes_.find(inputs_key_);
    if (known == frame_hashes_.end()) return true;
    write_frame(known->second, now);
    return false;
  }
  void on_frame(const platform::Frame& frame, platform::Cycles now) override {
    const std::uint32_t hash = frame_hash(frame);
    frame_hashes_.emplace(inputs_key_, hash);
    ++composed;
    write_frame(hash, now);
    check_changes(frame);
  }
  void on_beeper(const platform::BeeperChange& change) override {
    const char* state = change.on ? "on" : "off";
    screen << "beeper " << change.time << " " << state << " " << change.divisor << "\n";
    sound << change.time << " " << state << " " << change.divisor << "\n";
  }
  bool tracing() const override { return true; }
  void on_trace(const platform::TraceEvent& event) override {
    trace << event.time_us << " " << event.event;
    for (const platform::TraceField& field : event.fields) {
      trace << " " << field.name << "=";
      std::visit(
          [this](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, platform::TraceReal32>) {
              trace << "0x" << std::hex << value.bits << std::dec;
            } else if constexpr (std::is_same_v<Value, platform::TraceHex>) {
              for (unsigned char c : value.bytes) trace << std::hex << int{c} << std::dec << ".";
            } else {
              trace << value;
            }
          },
          field.value);
    }
    trace << "\n";
  }

  std::ostringstream screen;  // frames and beeper changes in the order they came
  std::ostringstream sound;   // the beeper changes alone
  std::ostringstream trace;
  int composed = 0;
  // Frames whose rows or colours not marked as changed differ from the frame before.
  int unmarked_changes = 0;

 private:
  void write_frame(std::uint32_t hash, platform::Cycles now) {
    screen << "frame " << refreshes_ << " " << now << " " << hex32(hash) << "\n";
  }

  // What a frame says changed holds every difference from the display's frame before.
  void check_changes(const platform::Frame& frame) {
    const platform::FrameChanges& changes = frame.changes;
    if (composed == 1) {
      unmarked_changes += !changes.rows.all() || !changes.palette || changes.stamp.number != 1;
    } else {
      bool unmarked = changes.stamp.display != previous_.changes.stamp.display ||
                      changes.stamp.number != previous_.changes.stamp.number + 1;
      unmarked |= !changes.palette && frame.palette != previous_.palette;
      for (int y = 0; y < platform::kScreenHeight; ++y) {
        unmarked |= !changes.rows[y] &&
                    std::memcmp(frame.row(y), previous_.row(y), platform::kScreenWidth) != 0;
      }
      unmarked |= frame.rows_changed_since(previous_.changes.stamp) != changes.rows;
      unmarked_changes += unmarked;
    }
    previous_ = frame;
  }

  bool composes_;
  platform::Frame previous_;
  std::uint64_t refreshes_ = 0;
  std::uint64_t inputs_key_ = 0;
  std::unordered_map<std::uint64_t, std::uint32_t> frame_hashes_;
};

std::uint32_t crc_of(const void* data, std::size_t bytes) {
  return static_cast<std::uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), static_cast<const Bytef*>(data), static_cast<uInt>(bytes)));
}

// What a whole run showed on the way (frames and beeper changes, a line each), and a last
// line with what it left behind: its end, its refreshes, its exit status, and checksums of
// its trace events, both graphics pages, the text plane and the palette.
struct WholeRun {
  std::string screen;
  std::string end_line;
  int composed = 0;
  int unmarked_changes = 0;
  std::uint64_t refreshes = 0;
};

// The run of `drops --headless --keys '' > file`: no key ever comes, and the report of
// the stop goes to a redirected standard output.
WholeRun run_whole(bool composes) {
  RecordingViewer viewer(composes);
  platform::MachineConfig config;
  config.stdout_is_console = false;
  auto machine = std::make_unique<platform::Machine>(config, &viewer);
  machine->keyboard().close_input();
  const int exit_status = lifetime::run_program(*machine, run_test_module);

  const std::string trace = viewer.trace.str();
  const auto& planes = machine->graphics().vram().planes();
  const platform::TextDisplay& text = machine->text();
  std::uint16_t palette[16];
  for (int colour = 0; colour < 16; ++colour) {
    palette[colour] = machine->graphics().palette_code(colour);
  }
  std::ostringstream end;
  end << "end " << machine->now() << " refreshes " << machine->display().refresh_count() << " exit "
      << exit_status << " trace " << hex32(crc_of(trace.data(), trace.size())) << " vram "
      << hex32(crc_of(planes.data(), sizeof planes)) << " text "
      << hex32(crc_of(text.codes().data(), sizeof text.codes())) << "."
      << hex32(crc_of(text.attributes().data(), sizeof text.attributes())) << " palette "
      << hex32(crc_of(palette, sizeof palette)) << "\n";
  return {viewer.screen.str(), end.str(), viewer.composed, viewer.unmarked_changes,
          machine->display().refresh_count()};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void expect_same_lines(const std::string& actual, const std::string& expected) {
  const std::vector<std::string> a = lines_of(actual), b = lines_of(expected);
  ASSERT_FALSE(b.empty());
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    ASSERT_EQ(a[i], b[i]) << "first difference at line " << i + 1;
  }
  ASSERT_EQ(a.size(), b.size());
}

std::string expected_frames() {
  const std::string expected = drops::testing::read_file(kExpectedFrames);
  EXPECT_FALSE(expected.empty()) << "missing " << kExpectedFrames;
  return expected;
}

TEST(FullRunFrames, EveryRefreshAndBeeperChangeMatchesTheGolden) {
  const WholeRun run = run_whole(/*composes=*/true);
  if (drops::testing::update_expected()) {
    std::ofstream(kExpectedFrames, std::ios::binary) << run.screen << run.end_line;
  }
  expect_same_lines(run.screen + run.end_line, expected_frames());
  EXPECT_GT(run.refreshes, 40'000u);
  EXPECT_GT(run.composed, 5'000);
  EXPECT_EQ(run.unmarked_changes, 0);
}

// The run that composes no frame hears the same beeper and ends with the same trace,
// pages, text and palette as the golden run that composes them.
TEST(FullRunFrames, ComposingNoFrameChangesNothingTheRunDoes) {
  const WholeRun unseen = run_whole(/*composes=*/false);
  EXPECT_EQ(unseen.composed, 0);
  std::string expected_beeper_and_end;
  for (const std::string& line : lines_of(expected_frames())) {
    if (line.rfind("frame ", 0) != 0) expected_beeper_and_end += line + "\n";
  }
  expect_same_lines(unseen.screen + unseen.end_line, expected_beeper_and_end);
}

}  // namespace
}  // namespace drops::animation
