// SPDX-License-Identifier: MIT
// The graphics plane as the program sees it: colours, palette, viewport, last point,
// point slots and pending circle options, over the graphics BIOS.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "machine/interrupts.h"
#include "program/numeric/single.h"

namespace drops::machine {
class Machine;
}

namespace drops::screen {

// Where the screen services' own data and code sit in the program's memory: the far
// pointers handed to the BIOS and to MS-DOS.
inline constexpr std::uint16_t kServiceDataSegment = 0x1800;
inline constexpr machine::FarPointer kGraphicsWorkArea{kServiceDataSegment, 0x0000};
inline constexpr std::uint16_t kBlockRowBufferOffset = 0x0400;
inline constexpr std::uint16_t kFillWorkAreaOffset = 0x0600;
inline constexpr std::uint16_t kFillWorkAreaBytes = 4096;
// An IRET in the services' code; the hook vector C5h points here before fills and block rows.
inline constexpr machine::FarPointer kReturnAtOnceHandler{0x1000, 0x0010};
inline constexpr std::uint8_t kBiosHookVector = 0xC5;

// The row buffer of block reads and writes: a 4-byte header and four plane segments of
// the widest row of the 640-pixel plane.
inline constexpr int kBlockRowBufferBytes = 4 + 4 * 80;  // 324

inline constexpr std::uint8_t kForegroundColour = 7;
inline constexpr std::uint8_t kBackgroundColour = 0;

struct Point {
  std::int16_t x = 0;
  std::int16_t y = 0;
  bool operator==(const Point&) const = default;
};

// The rectangle drawing is confined to, corners inclusive, and the offset added to every
// point taken.
struct Viewport {
  std::int16_t x1 = 0, y1 = 0, x2 = 639, y2 = 399;
  std::int16_t origin_x = 0, origin_y = 0;
  bool operator==(const Viewport&) const = default;

  bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
  // x1 + (x2 - x1 + 1) / 2, and the same for y: (320, 200) on the whole plane.
  Point centre() const;
};

class GraphicsPlane {
 public:
  explicit GraphicsPlane(machine::Machine& machine) : machine_(machine) {}
  GraphicsPlane(const GraphicsPlane&) = delete;
  GraphicsPlane& operator=(const GraphicsPlane&) = delete;
  machine::Machine& machine() { return machine_; }

  // `WZGRPNEC` in the environment: no clears at start-up, no full reset at the first
  // operation, the alternative palette codes, and no reset at the end.
  bool keep_graphics() const { return keep_graphics_; }
  void set_keep_graphics(bool keep) { keep_graphics_ = keep; }

  // Start-up, before the program's first statement: BIOS vectors pointed at the ROM,
  // screen mode, colours, the 8/16-colour probe, clears, viewport reset.
  void set_up();
  // Called first by every operation on the plane; the first call of the run does the
  // full reset (unless keep_graphics) and installs the default palette.
  void begin_operation();
  bool first_operation_done() const { return first_operation_done_; }
  // View call over the whole plane, page 1 cleared, page 0 cleared and left drawn and shown.
  void full_reset();
  // End of the program, unless keep_graphics: both pages cleared, the BIOS initialised
  // again and the graphics display switched off.
  void reset_at_end();
  // Puts back the vectors A0h..AFh saved by set_up (nothing if set_up never ran).
  void restore_bios_vectors();

  // Found by the probe in set_up; until then the plane counts as an 8-colour plane.
  bool sixteen_colours() const { return sixteen_colours_; }
  // The colour argument rule: -1 is the foreground 7; otherwise modulo 256, then the low
  // 3 bits on an 8-colour plane, or the low 5 bits of a value above 31 on a 16-colour one.
  std::uint8_t colour_argument(std::int16_t colour) const;
  // The default palette code of a colour number, as the palette reset installs it.
  std::uint16_t default_colour_code(int colour_number) const;

  const Viewport& viewport() const { return viewport_; }
  // Stores the viewport and confines the BIOS to it with a view call.
  void set_viewport(const Viewport& viewport);
  // Whole plane, origin (0, 0), view call, last point at the centre.
  void reset_viewport();

  Point last_point() const { return last_point_; }
  void set_last_point(Point point) { last_point_ = point; }

  // The point setters only store; each clears the pending circle options.
  void set_point(std::int16_t x, std::int16_t y);
  void set_point_single(Single x, Single y);
  void set_second_point(std::int16_t x, std::int16_t y);
  void set_start_angle(Single radians);
  void set_end_angle(Single radians);

  std::optional<Single> start_angle() const { return start_angle_; }
  std::optional<Single> end_angle() const { return end_angle_; }
  void clear_circle_options();

  // Taking a point: an empty slot gives the last point; otherwise the pair is converted
  // (Single: nearest integer, RuntimeError{6} beyond 32 bits, low 16 bits as signed), the
  // origin offset is added, the result becomes the last point and the slot is emptied.
  Point take_first_point() { return take_point(first_slot_); }
  Point take_second_point() { return take_point(second_slot_); }
  bool first_slot_empty() const { return first_slot_.index() == 0; }
  bool second_slot_empty() const { return second_slot_.index() == 0; }

  // The one row buffer of every block read and write.
  std::span<std::uint8_t, kBlockRowBufferBytes> block_row_buffer() { return block_row_buffer_; }

 private:
  struct IntegerPair {
    std::int16_t x, y;
  };
  struct SinglePair {
    Single x, y;
  };
  using PointSlot = std::variant<std::monostate, IntegerPair, SinglePair>;

  Point take_point(PointSlot& slot);
  std::int16_t convert_coordinate(Single value);
  void point_bios_vectors_at_rom();
  void reset_palette();

  machine::Machine& machine_;
  bool keep_graphics_ = false;
  bool first_operation_done_ = false;
  bool sixteen_colours_ = false;
  std::optional<std::array<machine::FarPointer, 16>> saved_bios_vectors_;
  Viewport viewport_{};
  Point last_point_{320, 200};
  PointSlot first_slot_;
  PointSlot second_slot_;
  std::optional<Single> start_angle_;
  std::optional<Single> end_angle_;
  std::array<std::uint8_t, kBlockRowBufferBytes> block_row_buffer_{};
};

}  // namespace drops::screen
