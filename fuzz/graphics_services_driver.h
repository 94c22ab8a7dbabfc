// SPDX-License-Identifier: MIT
// A run of the graphics and block services made from arbitrary bytes: point and angle
// setters with any values, lines, circles, fills, captures and draws of arrays with any
// contents, clears. Each call either works or raises one of the RuntimeErrors that its
// operation may raise; a failing capture leaves its array as it was and a failing draw
// leaves the plane as it was. Anything else aborts, for the fuzzer to report. Shared by
// the fuzz target and the regression tests that replay what it found.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

#include "fuzz_input.h"
#include "machine/machine.h"
#include "program/numeric/runtime_error.h"
#include "program/screen/drawing.h"
#include "program/screen/image_block.h"
#include "program/screen/screen.h"

namespace drops::fuzz {

[[noreturn]] inline void fuzz_fault(const char* what, int detail = 0) {
  std::fprintf(stderr, "fuzz fault: %s (%d)\n", what, detail);
  std::abort();
}

enum class GraphicsOperation : std::uint8_t {
  kSetPoint,
  kSetPointSingle,
  kSetSecondPoint,
  kSetStartAngle,
  kSetEndAngle,
  kDrawLine,
  kDrawCircle,
  kPaintRegion,
  kGetBlock,
  kPutBlock,
  kClearScreen,
  kWriteArray,  // arbitrary words into an array: headers and rows no capture made
  kCount,
};

constexpr std::uint32_t error_bit(int number) {
  return 1u << number;
}

// The run-time errors each operation may raise, as bits by error number.
constexpr std::array<std::uint32_t, static_cast<int>(GraphicsOperation::kCount)> kAllowedErrors{
    0,                                           // set_point
    0,                                           // set_point_single: stores only
    0,                                           // set_second_point
    0,                                           // set_start_angle
    0,                                           // set_end_angle
    error_bit(5) | error_bit(6),                 // draw_line: mode; a Single point
    error_bit(5) | error_bit(6),                 // draw_circle: colour, radius, angle
    error_bit(6) | error_bit(7),                 // paint_region: a Single seed; memory
    error_bit(5) | error_bit(6) | error_bit(9),  // get_block: room, a Single corner, element
    error_bit(5) | error_bit(6) | error_bit(9),  // put_block: bounds, header, element
    error_bit(5),                                // clear_screen: a mode other than -1
    0,                                           // writing the array
};

// Mostly the start of the array, sometimes its far end or any 32-bit value.
inline std::int32_t element(FuzzInput& in) {
  const std::uint8_t kind = in.byte();
  if (kind < 128) return 0;
  if (kind < 192) return kind % 16;
  if (kind < 224) {
    static constexpr std::array<std::int32_t, 8> kEdges{999, 1000, 1001, 1002, -1, 998, 867, 500};
    return kEdges[kind % kEdges.size()];
  }
  return in.int32();
}

// Mostly a colour the program could use, sometimes any 16-bit value.
inline std::int16_t colour(FuzzInput& in) {
  const std::uint8_t kind = in.byte();
  if (kind < 200) return static_cast<std::int16_t>(kind % 18 - 2);
  return in.int16();
}

// A radius: mostly small, sometimes any Single.
inline Single radius(FuzzInput& in) {
  const std::uint8_t kind = in.byte();
  if (kind < 160) return Single::from_int(kind % 80);
  return in.single();
}

class GraphicsServicesRun {
 public:
  // The first byte chooses the machine: bit 0 an 8-colour plane, bit 1 WZGRPNEC set.
  explicit GraphicsServicesRun(FuzzInput& in) : in_(in) {
    const std::uint8_t setting = in_.byte();
    machine::MachineConfig config;
    config.sixteen_colours = (setting & 1) == 0;
    machine_ = std::make_unique<machine::Machine>(config);
    screen_ = std::make_unique<screen::Screen>(*machine_);
    screen_->set_keep_graphics((setting & 2) != 0);
    screen_->set_up_graphics();
  }

  // Runs up to `max_operations` operations, as many as the bytes give.
  void run(int max_operations) {
    for (int i = 0; i < max_operations && !in_.empty(); ++i) step();
  }

  machine::Machine& machine() { return *machine_; }
  screen::GraphicsPlane& plane() { return screen_->graphics(); }
  const screen::ImageArray& array(int index) const { return arrays_[index]; }

 private:
  void step() {
    const auto operation =
        static_cast<GraphicsOperation>(in_.byte() % static_cast<int>(GraphicsOperation::kCount));
    try {
      perform(operation);
    } catch (const RuntimeError& error) {
      const int number = error.number;
      if (number <= 0 || number >= 32 ||
          !(kAllowedErrors[static_cast<int>(operation)] & error_bit(number))) {
        fuzz_fault("an error the operation may not raise", number);
      }
    }
  }

  void perform(GraphicsOperation operation) {
    screen::GraphicsPlane& plane = screen_->graphics();
    switch (operation) {
      case GraphicsOperation::kSetPoint: {
        const std::int16_t x = in_.coordinate();
        plane.set_point(x, in_.coordinate());
        break;
      }
      case GraphicsOperation::kSetPointSingle: {
        const Single x = in_.single();
        plane.set_point_single(x, in_.single());
        break;
      }
      case GraphicsOperation::kSetSecondPoint: {
        const std::int16_t x = in_.coordinate();
        plane.set_second_point(x, in_.coordinate());
        break;
      }
      case GraphicsOperation::kSetStartAngle:
        plane.set_start_angle(in_.single());
        break;
      case GraphicsOperation::kSetEndAngle:
        plane.set_end_angle(in_.single());
        break;
      case GraphicsOperation::kDrawLine: {
        const std::int16_t line_colour = colour(in_);
        const std::int16_t style = in_.flag() ? -1 : in_.int16();
        const std::int16_t mode =
            in_.flag() ? static_cast<std::int16_t>(in_.byte() % 4) : in_.int16();
        screen::draw_line(plane, line_colour, style, mode);
        break;
      }
      case GraphicsOperation::kDrawCircle: {
        const Single r = radius(in_);
        screen::draw_circle(plane, r, colour(in_));
        break;
      }
      case GraphicsOperation::kPaintRegion: {
        const std::int16_t paint = colour(in_);
        screen::paint_region(plane, paint, colour(in_));
        break;
      }
      case GraphicsOperation::kGetBlock:
        get_block();
        break;
      case GraphicsOperation::kPutBlock:
        put_block();
        break;
      case GraphicsOperation::kClearScreen:
        screen::clear_screen(*screen_, in_.flag() ? -1 : in_.int16());
        break;
      case GraphicsOperation::kWriteArray: {
        screen::ImageArray& target = arrays_[in_.byte() & 1];
        std::size_t word = in_.uint16() % screen::ImageArray::kWords;
        for (int count = in_.byte() % 16; count > 0; --count) {
          target.words[word] =
              in_.flag() ? in_.uint16() : static_cast<std::uint16_t>(in_.byte() % 48);
          word = (word + 1) % screen::ImageArray::kWords;
        }
        break;
      }
      case GraphicsOperation::kCount:
        break;
    }
  }

  void get_block() {
    screen::ImageArray& target = arrays_[in_.byte() & 1];
    const std::int32_t start = element(in_);
    const screen::ImageArray before = target;
    try {
      screen::get_block(screen_->graphics(), target, start);
    } catch (const RuntimeError&) {
      if (target.words != before.words) fuzz_fault("a failing capture changed its array");
      throw;
    }
  }

  void put_block() {
    const screen::ImageArray& source = arrays_[in_.byte() & 1];
    const std::int32_t start = element(in_);
    const std::int16_t action =
        in_.flag() ? static_cast<std::int16_t>(in_.byte() % 6) : in_.int16();
    const auto before = std::make_unique<machine::GraphicsVram>(machine_->graphics().vram());
    try {
      screen::put_block(screen_->graphics(), source, start, action);
    } catch (const RuntimeError&) {
      if (machine_->graphics().vram().planes() != before->planes()) {
        fuzz_fault("a failing draw changed the plane");
      }
      throw;
    }
  }

  FuzzInput& in_;
  std::unique_ptr<machine::Machine> machine_;
  std::unique_ptr<screen::Screen> screen_;
  std::array<screen::ImageArray, 2> arrays_{};
};

// The whole run of one input.
inline void run_graphics_services(std::span<const std::uint8_t> bytes) {
  FuzzInput in(bytes);
  GraphicsServicesRun run(in);
  run.run(256);
}

}  // namespace drops::fuzz
