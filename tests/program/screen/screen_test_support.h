// SPDX-License-Identifier: MIT
// Shared helpers of the screen service tests: a fresh machine with a plane, and a log of
// the graphics BIOS calls written as short readable lines.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "machine/machine.h"
#include "program/numeric/runtime_error.h"
#include "program/screen/graphics_plane.h"
#include "program/screen/image_block.h"

namespace drops::screen::testing {

// The number of the run-time error an action raises, or 0 when it raises none.
inline int error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const RuntimeError& error) {
    return error.number;
  }
  return 0;
}

// "A7h 313 30 320 9 c3 t0 s1 FFFF": the interrupt and the fields that matter.
inline std::string describe(const machine::GraphicsCall& call) {
  using namespace machine;
  return std::visit(
      [](const auto& c) -> std::string {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, InitialiseCall>) {
          return fmt::format("A0h {:04X}:{:04X}", c.work_area.segment, c.work_area.offset);
        } else if constexpr (std::is_same_v<T, ScreenModeCall>) {
          return fmt::format("A1h {} {:X} {} {}", c.mode, c.display_switch, c.page_drawn,
                             c.display_value);
        } else if constexpr (std::is_same_v<T, ViewCall>) {
          return fmt::format("A2h {} {} {} {} {:X} {:X}", c.x1, c.y1, c.x2, c.y2, c.area_colour,
                             c.border_colour);
        } else if constexpr (std::is_same_v<T, ColourCall>) {
          return fmt::format("A3h {} {:X} {:X} {:X} {}", c.first, c.settings[0], c.settings[1],
                             c.settings[2], c.palette_mode);
        } else if constexpr (std::is_same_v<T, PaletteCall>) {
          return fmt::format("A4h {} {:03X}", c.colour_number, c.colour_code);
        } else if constexpr (std::is_same_v<T, ClearCall>) {
          return "A5h";
        } else if constexpr (std::is_same_v<T, SetPixelCall>) {
          return fmt::format("A6h {} {} c{}", c.x, c.y, c.colour);
        } else if constexpr (std::is_same_v<T, LineCall>) {
          return fmt::format("A7h {} {} {} {} c{} t{} s{} {:04X}", c.x1, c.y1, c.x2, c.y2, c.colour,
                             c.type, c.style_switch, c.style_pattern);
        } else if constexpr (std::is_same_v<T, CircleCall>) {
          return fmt::format("A8h {} {} r{} {} c{} f{:02X} {} {} {} {}", c.centre_x, c.centre_y,
                             c.radius_x, c.radius_y, c.colour, c.flags, c.start_x, c.start_y,
                             c.end_x, c.end_y);
        } else if constexpr (std::is_same_v<T, FillCall>) {
          return fmt::format("A9h {} {} c{} b{} {:04X} {:04X}", c.x, c.y, c.paint_colour,
                             c.border_colour, c.work_end, c.work_start);
        } else if constexpr (std::is_same_v<T, BlockReadCall>) {
          return fmt::format("ABh {} {} {} {} {:04X}:{:04X} {}", c.x1, c.y1, c.x2, c.y2,
                             c.buffer_segment, c.buffer_offset, c.buffer_length);
        } else if constexpr (std::is_same_v<T, BlockWriteCall>) {
          return fmt::format("ACh {} {} {:04X}:{:04X} {} m{} {} {} {}", c.x, c.y, c.buffer_segment,
                             c.buffer_offset, c.buffer_length, c.drawing_mode, c.colour_switch,
                             c.foreground, c.background);
        } else {
          static_assert(std::is_same_v<T, ReadPixelCall>);
          return fmt::format("AFh {} {}", c.x, c.y);
        }
      },
      call);
}

// Every graphics BIOS call of the machine from construction on, with where vector C5h
// pointed when it was made.
class CallLog {
 public:
  explicit CallLog(machine::Machine& machine) : machine_(machine) {
    machine.graphics().set_call_observer([this](const machine::GraphicsCall& call) {
      lines_.push_back(describe(call));
      calls_.push_back(call);
      hook_vectors_.push_back(machine_.interrupts().vector(kBiosHookVector));
    });
  }
  const std::vector<std::string>& lines() const { return lines_; }
  const std::vector<machine::GraphicsCall>& calls() const { return calls_; }
  const std::vector<machine::FarPointer>& hook_vectors() const { return hook_vectors_; }
  void clear() {
    lines_.clear();
    calls_.clear();
    hook_vectors_.clear();
  }
  template <typename Call>
  std::vector<Call> of_type() const {
    std::vector<Call> found;
    for (const auto& call : calls_) {
      if (const auto* c = std::get_if<Call>(&call)) found.push_back(*c);
    }
    return found;
  }

 private:
  machine::Machine& machine_;
  std::vector<std::string> lines_;
  std::vector<machine::GraphicsCall> calls_;
  std::vector<machine::FarPointer> hook_vectors_;
};

inline machine::MachineConfig machine_config(bool sixteen_colours = true,
                                             std::vector<std::string> environment = {}) {
  machine::MachineConfig config;
  config.sixteen_colours = sixteen_colours;
  config.environment = std::move(environment);
  return config;
}

// A machine whose plane is set up and past its first operation, with an empty log.
class PlaneTest : public ::testing::Test {
 protected:
  explicit PlaneTest(bool sixteen_colours = true)
      : machine_(std::make_unique<machine::Machine>(machine_config(sixteen_colours))),
        plane_(std::make_unique<GraphicsPlane>(*machine_)),
        log_(*machine_) {
    plane_->set_up();
    plane_->begin_operation();
    log_.clear();
  }

  machine::Machine& machine() { return *machine_; }
  GraphicsPlane& plane() { return *plane_; }
  CallLog& log() { return log_; }
  std::uint8_t pixel(int x, int y) const { return machine_->graphics().vram().pixel(0, x, y); }
  void set_pixel(int x, int y, std::uint8_t colour) {
    machine_->graphics().vram().set_pixel(0, x, y, colour);
  }
  int lit_pixel_count() const {
    int lit = 0;
    for (int y = 0; y < machine::kScreenHeight; ++y) {
      for (int x = 0; x < machine::kScreenWidth; ++x) lit += pixel(x, y) != 0;
    }
    return lit;
  }

 private:
  std::unique_ptr<machine::Machine> machine_;
  std::unique_ptr<GraphicsPlane> plane_;
  CallLog log_;
};

// The colour of pixel (x, y) of a block stored from element 0, in the BIOS's block format:
// segment k holds colour bit k, the leftmost pixel in the most significant bit.
inline int block_pixel(const ImageArray& array, int x, int y) {
  const int width = array.word_at(0);
  const int segment_bytes = (width + 7) / 8;
  const int row = 4 + y * 4 * segment_bytes;
  int colour = 0;
  for (int k = 0; k < 4; ++k) {
    const int byte = array.byte(row + k * segment_bytes + x / 8);
    colour |= ((byte >> (7 - x % 8)) & 1) << k;
  }
  return colour;
}

}  // namespace drops::screen::testing
