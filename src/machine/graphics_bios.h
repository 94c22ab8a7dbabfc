// SPDX-License-Identifier: MIT
// The PC-98 graphics BIOS (software interrupts A0h to AFh) over two pages of four bit
// planes. Each call takes its parameter block as a struct; the caller's buffers are spans
// standing for the memory that the block's segment and offset address.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstdint>
#include <functional>
#include <span>
#include <variant>
#include <vector>

#include "machine/clock.h"
#include "machine/interrupts.h"

namespace drops::machine {

class Machine;

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 400;
inline constexpr int kPlaneBytesPerRow = kScreenWidth / 8;             // 80
inline constexpr int kPlaneBytes = kPlaneBytesPerRow * kScreenHeight;  // 32000
inline constexpr int kPlanes = 4;  // one per colour bit: 0 blue, 1 red, 2 green, 3 intensity
inline constexpr int kPages = 2;

// The ROM's table of graphics BIOS entries: segment F990h, the offset for interrupt
// A0h + k is the word at offset 6 + 4k.
inline constexpr std::uint16_t kGraphicsRomSegment = 0xF990;

struct InitialiseCall {  // A0h
  FarPointer work_area;
  bool operator==(const InitialiseCall&) const = default;
};
struct ScreenModeCall {             // A1h
  std::uint8_t mode = 3;            // 3: 640 x 400, colour
  std::uint8_t display_switch = 0;  // 0: graphics shown, FFh: unchanged
  std::uint8_t page_drawn = 0;
  std::uint8_t display_value = 1;  // 1: page 0 shown
  bool operator==(const ScreenModeCall&) const = default;
};
struct ViewCall {  // A2h
  std::int16_t x1 = 0, y1 = 0, x2 = 639, y2 = 399;
  std::uint8_t area_colour = 0xFF;    // FFh: none
  std::uint8_t border_colour = 0xFF;  // FFh: none
  bool operator==(const ViewCall&) const = default;
};
struct ColourCall {  // A3h
  std::uint8_t first = 0;
  std::array<std::uint8_t, 3> settings{0xFF, 0xFF, 0xFF};  // FFh: unchanged
  std::uint8_t palette_mode = 2;
  bool operator==(const ColourCall&) const = default;
};
struct PaletteCall {  // A4h
  std::uint8_t colour_number = 0;
  std::uint16_t colour_code = 0;
  bool operator==(const PaletteCall&) const = default;
};
struct ClearCall {  // A5h: no parameters
  bool operator==(const ClearCall&) const = default;
};
struct SetPixelCall {  // A6h
  std::int16_t x = 0, y = 0;
  std::uint8_t colour = 0;
  bool operator==(const SetPixelCall&) const = default;
};
struct LineCall {  // A7h
  std::int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::uint8_t colour = 0;
  std::uint8_t type = 0;          // 0: line, 2: filled box
  std::uint8_t style_switch = 0;  // 1: use the pattern
  std::uint16_t style_pattern = 0xFFFF;
  bool operator==(const LineCall&) const = default;
};
struct CircleCall {  // A8h
  std::int16_t centre_x = 0, centre_y = 0;
  std::int16_t radius_x = 0, radius_y = 0;
  std::uint8_t colour = 0;
  std::uint8_t flags = 0;  // 5: arc; 2, 8: radius lines; 10h: equal magnitudes
  std::int16_t start_x = 0, start_y = 0, end_x = 0, end_y = 0;
  bool operator==(const CircleCall&) const = default;
};
struct FillCall {  // A9h
  std::int16_t x = 0, y = 0;
  std::uint8_t paint_colour = 0;
  std::uint8_t border_colour = 0;
  std::uint16_t work_end = 0, work_start = 0;  // a 4096-byte work area
  bool operator==(const FillCall&) const = default;
};
struct BlockReadCall {  // ABh
  std::int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::uint16_t buffer_offset = 0, buffer_segment = 0, buffer_length = 0;
  std::span<std::uint8_t> buffer;  // the memory at buffer_segment:buffer_offset
  bool operator==(const BlockReadCall& other) const {
    return x1 == other.x1 && y1 == other.y1 && x2 == other.x2 && y2 == other.y2 &&
           buffer_offset == other.buffer_offset && buffer_segment == other.buffer_segment &&
           buffer_length == other.buffer_length;
  }
};
struct BlockWriteCall {  // ACh
  std::int16_t x = 0, y = 0;
  std::uint16_t buffer_offset = 0, buffer_segment = 0, buffer_length = 0;
  std::uint8_t drawing_mode = 0;  // 0 replace, 1 complement, 2 OR, 3 AND, 4 XOR
  std::uint8_t colour_switch = 0;
  std::uint8_t foreground = 0, background = 0;
  std::span<const std::uint8_t> buffer;
  bool operator==(const BlockWriteCall& other) const {
    return x == other.x && y == other.y && buffer_offset == other.buffer_offset &&
           buffer_segment == other.buffer_segment && buffer_length == other.buffer_length &&
           drawing_mode == other.drawing_mode && colour_switch == other.colour_switch &&
           foreground == other.foreground && background == other.background;
  }
};
struct ReadPixelCall {  // AFh
  std::int16_t x = 0, y = 0;
  bool operator==(const ReadPixelCall&) const = default;
};

using GraphicsCall = std::variant<InitialiseCall, ScreenModeCall, ViewCall, ColourCall, PaletteCall,
                                  ClearCall, SetPixelCall, LineCall, CircleCall, FillCall,
                                  BlockReadCall, BlockWriteCall, ReadPixelCall>;

// Calls `visit(y)` for each row in `rows`, top to bottom, a 64-row word at a time: most
// frames change a few rows, and most words none.
template <typename Visit>
void for_each_row(const std::bitset<kScreenHeight>& rows, Visit visit) {
  const std::bitset<kScreenHeight> word_mask{~std::uint64_t{0}};
  for (int base = 0; base < kScreenHeight; base += 64) {
    std::uint64_t word = ((rows >> base) & word_mask).to_ullong();
    while (word != 0) {
      visit(base + std::countr_zero(word));
      word &= word - 1;
    }
  }
}

// A set of rows of the plane, 64 to a word, that answers for a range of rows at once.
class RowSet {
 public:
  bool test(int y) const { return (words_[word(y)] >> (y & 63)) & 1; }
  void set(int y) { words_[word(y)] |= bit(y); }
  void reset(int y) { words_[word(y)] &= ~bit(y); }
  // Rows y1..y2 (y1 <= y2) set or reset.
  void set(int y1, int y2) {
    for_each_word(y1, y2, [](std::uint64_t& w, std::uint64_t m) { w |= m; });
  }
  void reset(int y1, int y2) {
    for_each_word(y1, y2, [](std::uint64_t& w, std::uint64_t m) { w &= ~m; });
  }
  // Whether a row of y1..y2 is in the set.
  bool any(int y1, int y2) const { return find(y1, y2) <= y2; }
  // The first row of y..y2 that is in the set (`in_set`, 0 to find one that is not),
  // y2 + 1 when there is none.
  int find(int y, int y2, std::uint64_t in_set = ~std::uint64_t{0}) const {
    while (y <= y2) {
      const std::uint64_t found = ((words_[word(y)] ^ ~in_set) >> (y & 63));
      if (found != 0) return std::min(y + std::countr_zero(found), y2 + 1);
      y = (y | 63) + 1;
    }
    return y2 + 1;
  }

 private:
  static constexpr int word(int y) { return y >> 6; }
  static constexpr std::uint64_t bit(int y) { return std::uint64_t{1} << (y & 63); }
  // The words of rows y1..y2, each with the mask of those rows in it.
  template <typename Change>
  void for_each_word(int y1, int y2, Change change) {
    while (y1 <= y2) {
      const int last = std::min(y2, y1 | 63);
      const std::uint64_t mask = (~std::uint64_t{0} >> (63 - (last - y1))) << (y1 & 63);
      change(words_[word(y1)], mask);
      y1 = last + 1;
    }
  }

  std::array<std::uint64_t, (kScreenHeight + 63) / 64> words_{};
};

// Graphics VRAM: per page, four planes of 80 bytes x 400 rows; the leftmost pixel of a
// byte is its most significant bit. Each page knows which rows may hold a set bit, so that
// a clear, or a blank row put over a clear one, leaves rows that are already clear alone:
// the bytes are the same. It also knows which rows were written since the display last
// took them, so that the display composes only those.
class GraphicsVram {
 public:
  using Plane = std::array<std::uint8_t, kPlaneBytes>;
  using Page = std::array<Plane, kPlanes>;
  using Rows = std::bitset<kScreenHeight>;

  const std::array<Page, kPages>& planes() const {
    write_pending_rows();
    return planes_;
  }
  std::uint8_t pixel(int page, int x, int y) const;
  void set_pixel(int page, int x, int y, std::uint8_t colour) {
    write_pending_rows();
    const int column = x / 8;
    if (colour != 0) {
      note_row_with_bits(page, y, column, column);
    }
    note_row_changed(page, y, column, column);
    const int offset = y * kPlaneBytesPerRow + column;
    const auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
    for (int plane = 0; plane < kPlanes; ++plane) {
      std::uint8_t& byte = planes_[page][plane][offset];
      byte = static_cast<std::uint8_t>((byte & ~bit) | ((colour >> plane) & 1 ? bit : 0));
    }
  }
  // Pixels of the plane that all take one colour, in any order (a circle's outline): the
  // rows and bytes they lie in are noted once, as their bounding box.
  struct PixelPosition {
    std::int16_t x, y;
  };
  void set_pixels(int page, std::span<const PixelPosition> pixels, std::uint8_t colour);
  // The same for pixels given as bit masks of the bytes they lie in: each byte at `origin`
  // plus its offset takes the colour in the bits of its mask. x1, y1, x2, y2 is the pixels'
  // bounding box (on the plane), noted as set_pixels notes it.
  struct ByteMask {
    std::int32_t offset;  // from `origin`, in bytes of a plane
    std::uint8_t mask;
  };
  void set_byte_masks(int page, int origin, std::span<const ByteMask> masks, int x1, int y1, int x2,
                      int y2, std::uint8_t colour);
  // Pixels x1..x2 of row y (on the plane, x1 <= x2) take the colour, a byte at a time.
  void fill_span(int page, int y, int x1, int x2, std::uint8_t colour);
  // Pixels x1..x2 of rows y1..y2 take the colour; whole rows as one memset per plane.
  void fill_rows(int page, int y1, int y2, int x1, int x2, std::uint8_t colour);
  // Row y1 of a plane, for writing rows y1..y2 of it directly (block writes).
  std::uint8_t* rows_to_write(int page, int plane, int y1, int y2) {
    write_pending_rows();
    note_rows_written(page, y1, y2);
    return &planes_[page][plane][y1 * kPlaneBytesPerRow];
  }
  // Replace mode for rows y..y + rows - 1 of a block's rows (`segment_bytes` of at most
  // three per plane, four planes to a row) on the first `planes` planes: in each, the four
  // bytes from x / 8 take the bits of `mask` from the segment moved right by x mod 8. The
  // rows are kept pending, as a copy of the block's bytes, while nothing else touches the
  // VRAM, so that a row written again at the same x with the same mask (the blank put over
  // the drop) is merged into the planes once: the later write replaces every bit the
  // earlier one set. Every other access writes the pending rows first, so no reader can
  // tell. A blank row merged over a row that holds no set bit changes nothing and is
  // skipped.
  void replace_narrow_rows(int page, int planes, int x, std::uint32_t mask, int segment_bytes,
                           int y, int rows, const std::uint8_t* block_rows);

  // The bytes of a row that may have changed: first..last (none when first > last).
  struct ByteSpan {
    std::uint8_t first = kPlaneBytesPerRow, last = 0;
  };
  using RowSpans = std::array<ByteSpan, kScreenHeight>;
  // The rows of `page` that may have changed since the last call for it (all of them at
  // the first), and from now on none; `bytes`, when given, gets where in each of those rows
  // (its entries for the other rows are left as they are).
  Rows take_changed_rows(int page, RowSpans* bytes = nullptr);

 private:
  // Rows of narrow replace writes not yet merged into the planes (see replace_narrow_rows).
  struct PendingRows {
    int page = 0, planes = 0, x = 0, segment_bytes = 0;
    std::uint32_t mask = 0;
    int first = kScreenHeight, last = -1;  // no row outside first..last is pending
    RowSet pending;                        // by row
    // By row, kPlanes * segment_bytes bytes each: the block's row as it was given.
    std::array<std::uint8_t, kScreenHeight * kPlanes * 3> block_rows{};
  };
  // Merges the pending rows into the planes; const because readers call it first.
  void write_pending_rows() const {
    if (pending_.first <= pending_.last) merge_pending_rows();
  }
  void merge_pending_rows() const;

  static void widen(ByteSpan& span, int first, int last) {
    span.first = static_cast<std::uint8_t>(std::min<int>(span.first, first));
    span.last = static_cast<std::uint8_t>(std::max<int>(span.last, last));
  }
  // Bytes first..last of row y of `page` may have changed.
  void note_bytes(int page, int y, int first, int last) const {
    widen(changed_bytes_[page][y], first, last);
  }
  // Bytes first..last of row y of `page` may hold a set bit.
  void note_row_with_bits(int page, int y, int first, int last) const {
    rows_with_bits_[page].set(y);
    widen(bytes_with_bits_[page][y], first, last);
    bits_first_[page] = std::min(bits_first_[page], y);
    bits_last_[page] = std::max(bits_last_[page], y);
  }
  // Bytes first..last of rows y1..y2 of `page` may hold set bits and have changed.
  void note_rows_written(int page, int y1, int y2, int first = 0,
                         int last = kPlaneBytesPerRow - 1) {
    rows_with_bits_[page].set(y1, y2);
    for (int y = y1; y <= y2; ++y) {
      changed_rows_[page][y] = true;
      note_bytes(page, y, first, last);
      widen(bytes_with_bits_[page][y], first, last);
    }
    bits_first_[page] = std::min(bits_first_[page], y1);
    bits_last_[page] = std::max(bits_last_[page], y2);
  }
  // Pixels of the box x1..x2, y1..y2 take `colour`: its rows and bytes are noted.
  void note_pixel_box(int page, int x1, int y1, int x2, int y2, std::uint8_t colour) {
    if (colour != 0) {
      note_rows_written(page, y1, y2, x1 / 8, x2 / 8);
    } else {
      for (int y = y1; y <= y2; ++y) note_row_changed(page, y, x1 / 8, x2 / 8);
    }
  }
  // Bytes first..last of row y of `page` have changed (and hold no new set bit).
  void note_row_changed(int page, int y, int first = 0, int last = kPlaneBytesPerRow - 1) const {
    changed_rows_[page][y] = true;
    note_bytes(page, y, first, last);
  }
  // Whether a row of y1..y2 of `page` may hold a set bit (once the pending rows are merged).
  bool any_row_with_bits(int page, int y1, int y2) const;
  // Rows y1..y2 become 0 on every plane: only those that may hold a set bit need the memset.
  void clear_rows(int page, int y1, int y2);

  // Mutable: a reader first merges the pending rows, which changes no byte it can see.
  mutable std::array<Page, kPages> planes_{};
  // Mutable too: merging the pending rows notes their set bits and changes.
  mutable std::array<RowSet, kPages> rows_with_bits_{};
  // For each row in rows_with_bits_, the bytes that may hold them (the rest are 0): a clear
  // changes only those.
  mutable std::array<RowSpans, kPages> bytes_with_bits_{};
  // No row outside bits_first..bits_last holds a set bit: the bounds of rows_with_bits_.
  mutable std::array<int, kPages> bits_first_{kScreenHeight, kScreenHeight};
  mutable std::array<int, kPages> bits_last_{-1, -1};
  mutable std::array<Rows, kPages> changed_rows_{Rows{}.set(), Rows{}.set()};
  mutable std::array<RowSpans, kPages> changed_bytes_ = whole_rows();
  static std::array<RowSpans, kPages> whole_rows() {
    std::array<RowSpans, kPages> spans;
    for (RowSpans& page : spans) page.fill({0, kPlaneBytesPerRow - 1});
    return spans;
  }
  mutable PendingRows pending_;
};

// A rectangle of the plane, both corners included; empty when x1 > x2 or y1 > y2.
struct PlaneRectangle {
  int x1 = 0, y1 = 0, x2 = kScreenWidth - 1, y2 = kScreenHeight - 1;
  bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
  bool empty() const { return x1 > x2 || y1 > y2; }
  bool operator==(const PlaneRectangle&) const = default;
};

// Rows per band of a clear or filled box: timed events fall between bands.
inline constexpr int kBoxBandRows = 16;

class GraphicsBios {
 public:
  explicit GraphicsBios(Machine& machine);

  void initialise(const InitialiseCall& call);         // A0h
  void screen_mode(const ScreenModeCall& call);        // A1h
  void view(const ViewCall& call);                     // A2h
  void colours(const ColourCall& call);                // A3h
  void palette(const PaletteCall& call);               // A4h
  void clear(const ClearCall& call = {});              // A5h
  void set_pixel(const SetPixelCall& call);            // A6h
  void line(const LineCall& call);                     // A7h
  void circle(const CircleCall& call);                 // A8h
  void fill(const FillCall& call);                     // A9h
  void block_read(const BlockReadCall& call);          // ABh
  void block_write(const BlockWriteCall& call);        // ACh
  std::uint8_t read_pixel(const ReadPixelCall& call);  // AFh: the colour in AL

  // Block writes of one row each, the i-th at row call.y + i with its buffer holding the
  // header of `call` (width, 1) and then the row's plane segments from
  // block_rows + i x (4 x segment bytes): of the first `rows`, draws those whose charges
  // end before the next timed event or end in one pass, charged once, and then the row in
  // whose charge the event falls, charged alone; returns how many rows it drew. Nothing
  // can tell them from the calls one by one, but for the row buffer, which holds the rows
  // only in those calls. None are drawn (0 is returned) while someone watches the calls.
  int block_write_quiet_rows(const BlockWriteCall& call, const std::uint8_t* block_rows, int rows);

  // Tests and tools watch the calls as the BIOS receives them.
  void set_call_observer(std::function<void(const GraphicsCall&)> observer) {
    observer_ = std::move(observer);
  }

  // Hardware state, for the display's scan-out and for tests.
  const GraphicsVram& vram() const { return vram_; }
  GraphicsVram& vram() { return vram_; }
  bool sixteen_colours() const { return sixteen_colours_; }
  int colour_planes() const { return sixteen_colours_ ? 4 : 3; }  // the fourth may not exist
  std::uint16_t palette_code(int colour_number) const { return palette_[colour_number & 15]; }
  bool display_on() const { return display_on_; }
  void set_display_on(bool on) { display_on_ = on; }  // display BIOS 18h functions 40h/41h
  int page_drawn() const { return page_drawn_; }
  int page_shown() const { return page_shown_; }  // -1: no page shown
  // The view rectangle cut to the plane: every drawing call is confined to it.
  const PlaneRectangle& view_rectangle() const { return view_; }
  std::uint16_t rom_entry_offset(int k) const;  // word at F990h:(6 + 4k)

 private:
  struct FillSeed {
    std::int16_t x, y;
  };

  // The call is copied into a GraphicsCall only when someone watches.
  template <typename Call>
  void observe(const Call& call) {
    if (observer_) observer_(GraphicsCall{call});
  }
  std::uint8_t colour_bits(std::uint8_t colour) const {
    return static_cast<std::uint8_t>(colour & (sixteen_colours_ ? 15 : 7));
  }
  void reset_drawing_state();
  // A pixel of the page drawn, if it lies in the view rectangle.
  void plot(int x, int y, std::uint8_t colour) {
    if (view_.contains(x, y)) vram_.set_pixel(page_drawn_, x, y, colour);
  }
  PlaneRectangle cut_to_view(PlaneRectangle box) const;
  // Every pixel of the rectangle (on the plane), in row bands, charging box_byte per byte
  // of 8 pixels after each band.
  void fill_box_banded(PlaneRectangle box, std::uint8_t colour);
  // A solid or patterned straight line, both ends included, drawn where it falls in the
  // view; returns the number of pixels stepped.
  Cycles draw_line(int x1, int y1, int x2, int y2, std::uint8_t colour,
                   std::uint16_t style_pattern);
  bool fill_open(int x, int y, std::uint8_t border) const;
  // One row of a block write: the plane segments drawn at row y in the drawing mode, the
  // columns left..right (the block's, cut to the view) of a block starting at column x.
  void draw_block_row(int x, int y, const std::uint8_t* segments, int segment_bytes,
                      std::uint8_t mode, int left, int right);
  // Replace mode for `rows` rows of a block that is drawn from its first pixel, all in the
  // view, with segments of at most three bytes (the drop's): each plane row as one 32-bit
  // merge, through the VRAM's pending rows. False, with nothing drawn, for any other block.
  // The rows follow each other in `block_rows`, kPlanes * segment_bytes bytes each.
  bool replace_narrow_rows(int x, int y, const std::uint8_t* block_rows, int segment_bytes,
                           std::uint8_t mode, int left, int right, int rows);

  Machine& machine_;
  GraphicsVram vram_;
  std::array<std::uint16_t, 16> palette_{};
  bool sixteen_colours_ = true;
  bool display_on_ = false;
  int page_drawn_ = 0;
  int page_shown_ = 0;
  PlaneRectangle view_{};
  std::function<void(const GraphicsCall&)> observer_;
  // A circle's pixels in the view, gathered to be set at once; kept, so that circles
  // allocate only while they grow.
  std::vector<GraphicsVram::PixelPosition> circle_pixels_;
  // The outline of a whole circle of radius r (1..kOutlineRadiusLimit) whose centre lies at
  // bit `phase` of its byte, as byte masks from the centre's byte, found at its first use.
  // A circle has the same pixels wherever it is drawn, so one that lies wholly in the view
  // is set from these without stepping its outline again.
  struct Outline {
    bool found = false;
    Cycles pixels = 0;  // the pixels stepped, each charged
    std::vector<GraphicsVram::ByteMask> masks;
  };
  static constexpr int kOutlineRadiusLimit = 64;
  const Outline& outline(int radius, int phase);
  std::vector<Outline> outlines_;
  // Fill scratch, kept from fill to fill: one bit per pixel reached, and the seed stack.
  std::vector<std::uint8_t> fill_reached_;
  std::vector<FillSeed> fill_stack_;
};

}  // namespace drops::machine
