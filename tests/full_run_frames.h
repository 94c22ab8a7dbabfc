// SPDX-License-Identifier: MIT
// Every display refresh of the whole run with an untouched keyboard (to the stop at the
// 395th landing), as the text of tests/expected/full_run.frames.txt: a line for each
// refresh with the hash of its composed frame, a line for each change of the beeper, and a
// last line with what the run left behind (its end, its refreshes, its exit status and
// checksums of its trace events, both graphics pages, the text plane and the palette).
//
// Shared by the frame golden's test (tests/animation) and the cross checks (tests/cross),
// which build it with other compilers and for other machines. The checksums come from the
// caller: the test uses zlib's (optimised in every configuration, so 40,000 frames hash
// quickly in the sanitized build), a cross-built program its own. Both are CRC-32 and
// Adler-32 as zlib defines them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "machine/machine.h"
#include "program/animation/test_module.h"
#include "program/lifetime/program.h"

namespace drops::testing {

// A running checksum: the value so far, more bytes, the new value. Starts at `initial`.
struct Checksum {
  std::uint32_t (*update)(std::uint32_t value, const void* data, std::size_t bytes);
  std::uint32_t initial;

  std::uint32_t of(const void* data, std::size_t bytes) const {
    return update(initial, data, bytes);
  }
};

struct FullRunChecksums {
  Checksum crc32;
  Checksum adler32;
};

inline std::string hex32(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return text;
}

// A host that records what a viewer and a listener get: each refresh's frame hash, the
// beeper's changes, and the trace events (time, name, fields). A frame is composed at
// every refresh whose display inputs have not been composed before: 40,000 composes
// would take minutes in the sanitized build, and about 10,000 distinct pictures do.
class RecordingViewer : public machine::HostInterface {
 public:
  RecordingViewer(bool composes, const FullRunChecksums& checksums)
      : composes_(composes), checksums_(checksums) {}

  void on_refresh(machine::Machine& machine) override {
    ++refreshes_;
    if (composes_) inputs_key_ = display_inputs_key(machine);
  }
  bool wants_frame(machine::Cycles now) override {
    if (!composes_) return false;
    const auto known = frame_hashes_.find(inputs_key_);
    if (known == frame_hashes_.end()) return true;
    write_frame(known->second, now);
    return false;
  }
  void on_frame(const machine::Frame& frame, machine::Cycles now) override {
    const std::uint32_t hash = frame_hash(frame);
    frame_hashes_.emplace(inputs_key_, hash);
    ++composed;
    write_frame(hash, now);
    check_changes(frame);
  }
  void on_beeper(const machine::BeeperChange& change) override {
    const char* state = change.on ? "on" : "off";
    screen << "beeper " << change.time << " " << state << " " << change.divisor << "\n";
  }
  bool tracing() const override { return true; }
  void on_trace(const machine::TraceEvent& event) override {
    trace << event.time_us << " " << event.event;
    for (const machine::TraceField& field : event.fields) {
      trace << " " << field.name << "=";
      std::visit(
          [this](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, machine::TraceReal32>) {
              trace << "0x" << std::hex << value.bits << std::dec;
            } else if constexpr (std::is_same_v<Value, machine::TraceHex>) {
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
  std::ostringstream trace;
  int composed = 0;
  int unmarked_changes = 0;  // frames whose changes were not all marked as such

  // Every row that differs from the frame before is marked changed, and the frame's stamp
  // follows the one before.
  void check_changes(const machine::Frame& frame) {
    const machine::FrameChanges& changes = frame.changes;
    if (composed == 1) {
      unmarked_changes += !changes.rows.all() || !changes.palette || changes.stamp.number != 1;
    } else {
      bool unmarked = changes.stamp.display != previous_.changes.stamp.display ||
                      changes.stamp.number != previous_.changes.stamp.number + 1;
      unmarked |= !changes.palette && frame.palette != previous_.palette;
      for (int y = 0; y < machine::kScreenHeight; ++y) {
        unmarked |= !changes.rows[y] &&
                    std::memcmp(frame.row(y), previous_.row(y), machine::kScreenWidth) != 0;
      }
      unmarked |= frame.rows_changed_since(previous_.changes.stamp) != changes.rows;
      unmarked_changes += unmarked;
    }
    previous_ = frame;
  }

 private:
  // The frame's hash: CRC-32 of its pixels and then its palette.
  std::uint32_t frame_hash(const machine::Frame& frame) const {
    std::uint32_t crc = checksums_.crc32.of(frame.pixels.data(), frame.pixels.size());
    return checksums_.crc32.update(crc, frame.palette.data(), sizeof frame.palette);
  }

  // What the display's picture is made of: page 0, the palette, the display switch and
  // the text plane. Two refreshes with the same inputs compose the same frame.
  std::uint64_t display_inputs_key(const machine::Machine& machine) const {
    const machine::GraphicsBios& graphics = machine.graphics();
    const machine::TextDisplay& text = machine.text();
    std::uint16_t palette[16];
    for (int colour = 0; colour < 16; ++colour) palette[colour] = graphics.palette_code(colour);
    const std::uint8_t switches[] = {graphics.display_on(), graphics.sixteen_colours(),
                                     static_cast<std::uint8_t>(text.rows())};
    // Two checksums of the same bytes, so that 10,000 distinct pictures cannot share a key.
    std::uint32_t crc = checksums_.crc32.initial, adler = checksums_.adler32.initial;
    auto add = [&](const void* data, std::size_t bytes) {
      crc = checksums_.crc32.update(crc, data, bytes);
      adler = checksums_.adler32.update(adler, data, bytes);
    };
    add(graphics.vram().planes()[0].data(), sizeof graphics.vram().planes()[0]);
    add(text.codes().data(), sizeof text.codes());
    add(text.attributes().data(), sizeof text.attributes());
    add(palette, sizeof palette);
    add(switches, sizeof switches);
    return std::uint64_t{crc} << 32 | adler;
  }

  void write_frame(std::uint32_t hash, machine::Cycles now) {
    screen << "frame " << refreshes_ << " " << now << " " << hex32(hash) << "\n";
  }

  bool composes_;
  FullRunChecksums checksums_;
  std::uint64_t refreshes_ = 0;
  std::uint64_t inputs_key_ = 0;
  std::unordered_map<std::uint64_t, std::uint32_t> frame_hashes_;
  machine::Frame previous_;  // the frame composed before
};

// What a whole run showed on the way (frames and beeper changes, a line each), and the
// last line with what it left behind.
struct WholeRun {
  std::string screen;
  std::string end_line;
  int composed = 0;
  int unmarked_changes = 0;
  std::uint64_t refreshes = 0;
};

// The run of `drops --headless --keys '' > file`: no key ever comes, and the report of
// the stop goes to a redirected standard output. With `composes` false no frame is
// composed (only beeper lines and the end line are written).
inline WholeRun run_whole(bool composes, const FullRunChecksums& checksums) {
  RecordingViewer viewer(composes, checksums);
  machine::MachineConfig config;
  config.stdout_is_console = false;
  auto machine = std::make_unique<machine::Machine>(config, &viewer);
  machine->keyboard().close_input();
  const int exit_status = lifetime::run_program(*machine, animation::run_test_module);

  const std::string trace = viewer.trace.str();
  const auto& planes = machine->graphics().vram().planes();
  const machine::TextDisplay& text = machine->text();
  std::uint16_t palette[16];
  for (int colour = 0; colour < 16; ++colour) {
    palette[colour] = machine->graphics().palette_code(colour);
  }
  const Checksum& crc = checksums.crc32;
  std::ostringstream end;
  end << "end " << machine->now() << " refreshes " << machine->display().refresh_count() << " exit "
      << exit_status << " trace " << hex32(crc.of(trace.data(), trace.size())) << " vram "
      << hex32(crc.of(planes.data(), sizeof planes)) << " text "
      << hex32(crc.of(text.codes().data(), sizeof text.codes())) << "."
      << hex32(crc.of(text.attributes().data(), sizeof text.attributes())) << " palette "
      << hex32(crc.of(palette, sizeof palette)) << "\n";
  return {viewer.screen.str(), end.str(), viewer.composed, viewer.unmarked_changes,
          machine->display().refresh_count()};
}

}  // namespace drops::testing
