// SPDX-License-Identifier: MIT
// The graphics BIOS's state calls: initialise, screen mode, view, colours, palette and the
// single-pixel calls. Drawing lives in graphics_bios_draw/circle/fill/block.cpp.
#include "machine/graphics_bios.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "machine/machine.h"

namespace drops::machine {

namespace {

// The palette at power-on: bit 0 of a colour number is blue, bit 1 red, bit 2 green.
// 8 colours: (red x 4) + (green x 2) + blue; 16 colours: (red x 256) + (green x 16) +
// blue with 4-bit levels, 15 for 1 to 7, 10 for 9 to 15, 7 each for 8.
std::uint16_t power_on_colour_code(int number, bool sixteen_colours) {
  const int blue = number & 1, red = (number >> 1) & 1, green = (number >> 2) & 1;
  if (!sixteen_colours) return static_cast<std::uint16_t>(red * 4 + green * 2 + blue);
  if (number == 8) return 0x777;
  const int level = number < 8 ? 15 : 10;
  return static_cast<std::uint16_t>((red * level) << 8 | (green * level) << 4 | blue * level);
}

// A word's bytes swapped between memory order and big-endian order (on a little-endian
// host; the identity on a big-endian one).
std::uint32_t big_endian_word(std::uint32_t word) {
  if constexpr (std::endian::native == std::endian::big) return word;
  return __builtin_bswap32(word);
}

// Whether `count` bytes are all 0: 32 bytes at a time, stopping at the first that are not.
bool is_blank(const std::uint8_t* bytes, std::size_t count) {
  std::size_t i = 0;
  auto word_at = [bytes](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, sizeof word);
    return word;
  };
  for (; i + 32 <= count; i += 32) {
    if ((word_at(i) | word_at(i + 8) | word_at(i + 16) | word_at(i + 24)) != 0) return false;
  }
  std::uint64_t any = 0;
  for (; i + 8 <= count; i += 8) any |= word_at(i);
  for (; i < count; ++i) any |= bytes[i];
  return any == 0;
}

}  // namespace

bool GraphicsVram::any_row_with_bits(int page, int y1, int y2) const {
  const int first = std::max(y1, bits_first_[page]), last = std::min(y2, bits_last_[page]);
  return first <= last && rows_with_bits_[page].any(first, last);
}

std::uint8_t GraphicsVram::pixel(int page, int x, int y) const {
  write_pending_rows();
  const int offset = y * kPlaneBytesPerRow + x / 8;
  const int shift = 7 - (x & 7);
  std::uint8_t colour = 0;
  for (int plane = 0; plane < kPlanes; ++plane) {
    colour |= static_cast<std::uint8_t>(((planes_[page][plane][offset] >> shift) & 1) << plane);
  }
  return colour;
}

void GraphicsVram::set_pixels(int page, std::span<const PixelPosition> pixels,
                              std::uint8_t colour) {
  if (pixels.empty()) return;
  write_pending_rows();
  int x1 = kScreenWidth, x2 = -1, y1 = kScreenHeight, y2 = -1;
  for (const PixelPosition& pixel : pixels) {
    x1 = std::min<int>(x1, pixel.x), x2 = std::max<int>(x2, pixel.x);
    y1 = std::min<int>(y1, pixel.y), y2 = std::max<int>(y2, pixel.y);
  }
  note_pixel_box(page, x1, y1, x2, y2, colour);
  std::array<std::uint8_t, kPlanes> plane_bits{};
  for (int plane = 0; plane < kPlanes; ++plane)
    plane_bits[plane] = (colour >> plane) & 1 ? 0xFF : 0;
  Page& planes = planes_[page];
  for (const PixelPosition& pixel : pixels) {
    const int offset = pixel.y * kPlaneBytesPerRow + pixel.x / 8;
    const auto bit = static_cast<std::uint8_t>(0x80 >> (pixel.x & 7));
    for (int plane = 0; plane < kPlanes; ++plane) {
      std::uint8_t& byte = planes[plane][offset];
      byte = static_cast<std::uint8_t>((byte & ~bit) | (bit & plane_bits[plane]));
    }
  }
}

void GraphicsVram::set_byte_masks(int page, int origin, std::span<const ByteMask> masks, int x1,
                                  int y1, int x2, int y2, std::uint8_t colour) {
  if (masks.empty()) return;
  write_pending_rows();
  note_pixel_box(page, x1, y1, x2, y2, colour);
  Page& planes = planes_[page];
  for (int plane = 0; plane < kPlanes; ++plane) {
    std::uint8_t* bytes = planes[plane].data() + origin;
    if ((colour >> plane) & 1) {
      for (const ByteMask& m : masks) bytes[m.offset] |= m.mask;
    } else {
      for (const ByteMask& m : masks) bytes[m.offset] &= static_cast<std::uint8_t>(~m.mask);
    }
  }
}

void GraphicsVram::fill_span(int page, int y, int x1, int x2, std::uint8_t colour) {
  write_pending_rows();
  if (colour != 0) {
    note_rows_written(page, y, y, x1 / 8, x2 / 8);
  } else {
    note_row_changed(page, y, x1 / 8, x2 / 8);
  }
  const int first = x1 / 8, last = x2 / 8;
  const auto first_mask = static_cast<std::uint8_t>(0xFF >> (x1 & 7));
  const auto last_mask = static_cast<std::uint8_t>(0xFF << (7 - (x2 & 7)));
  for (int plane = 0; plane < kPlanes; ++plane) {
    std::uint8_t* row = &planes_[page][plane][y * kPlaneBytesPerRow];
    const std::uint8_t bits = (colour >> plane) & 1 ? 0xFF : 0x00;
    auto put = [&](int column, std::uint8_t mask) {
      row[column] = static_cast<std::uint8_t>((row[column] & ~mask) | (bits & mask));
    };
    if (first == last) {
      put(first, first_mask & last_mask);
      continue;
    }
    put(first, first_mask);
    std::fill(row + first + 1, row + last, bits);
    put(last, last_mask);
  }
}

void GraphicsVram::fill_rows(int page, int y1, int y2, int x1, int x2, std::uint8_t colour) {
  write_pending_rows();
  if (x1 != 0 || x2 != kScreenWidth - 1) {
    for (int y = y1; y <= y2; ++y) fill_span(page, y, x1, x2, colour);
    return;
  }
  if (colour == 0) {
    clear_rows(page, y1, y2);
    return;
  }
  note_rows_written(page, y1, y2);
  const auto bytes = static_cast<std::size_t>(y2 - y1 + 1) * kPlaneBytesPerRow;
  for (int plane = 0; plane < kPlanes; ++plane) {
    const std::uint8_t bits = (colour >> plane) & 1 ? 0xFF : 0x00;
    std::memset(&planes_[page][plane][y1 * kPlaneBytesPerRow], bits, bytes);
  }
}

void GraphicsVram::clear_rows(int page, int y1, int y2) {
  write_pending_rows();
  RowSet& bits = rows_with_bits_[page];
  int& bits_first = bits_first_[page];
  int& bits_last = bits_last_[page];
  const int first = std::max(y1, bits_first), last = std::min(y2, bits_last);
  for (int y = bits.find(first, last); y <= last; y = bits.find(y, last)) {
    // A run of rows that may hold set bits, one memset per plane.
    const int end = bits.find(y, last, 0) - 1;
    const auto bytes = static_cast<std::size_t>(end - y + 1) * kPlaneBytesPerRow;
    for (int plane = 0; plane < kPlanes; ++plane) {
      std::memset(&planes_[page][plane][y * kPlaneBytesPerRow], 0, bytes);
    }
    bits.reset(y, end);
    for (int row = y; row <= end; ++row) {
      ByteSpan& with_bits = bytes_with_bits_[page][row];
      note_row_changed(page, row, with_bits.first, with_bits.last);
      with_bits = {};
    }
    y = end + 1;
  }
  // The bounds shrink from whichever end the cleared rows cover.
  if (y1 <= bits_first && y2 >= bits_last) {
    bits_first = kScreenHeight, bits_last = -1;
  } else if (y1 <= bits_first) {
    bits_first = std::max(bits_first, y2 + 1);
  } else if (y2 >= bits_last) {
    bits_last = std::min(bits_last, y1 - 1);
  }
}

GraphicsVram::Rows GraphicsVram::take_changed_rows(int page, RowSpans* bytes) {
  write_pending_rows();
  const Rows changed = changed_rows_[page];
  changed_rows_[page].reset();
  // Only changed rows have bytes noted: the rest stay as they are, and are not copied.
  RowSpans& spans = changed_bytes_[page];
  for_each_row(changed, [&](int y) {
    if (bytes) (*bytes)[y] = spans[y];
    spans[y] = {};
  });
  return changed;
}

void GraphicsVram::replace_narrow_rows(int page, int planes, int x, std::uint32_t mask,
                                       int segment_bytes, int y, int rows,
                                       const std::uint8_t* block_rows) {
  if (page != pending_.page || planes != pending_.planes || x != pending_.x ||
      mask != pending_.mask || segment_bytes != pending_.segment_bytes) {
    write_pending_rows();
    pending_.page = page, pending_.planes = planes, pending_.x = x, pending_.mask = mask;
    pending_.segment_bytes = segment_bytes;
  }
  const int row_bytes = kPlanes * segment_bytes;
  const int last = y + rows - 1;
  if (is_blank(block_rows, static_cast<std::size_t>(rows * row_bytes)) &&
      !any_row_with_bits(page, y, last)) {
    // Blank rows over rows with no set bit: whatever was pending there never reached the
    // planes, and the planes stay as they are.
    pending_.pending.reset(y, last);
    if (y <= pending_.first && last >= pending_.last) {
      pending_.first = kScreenHeight, pending_.last = -1;
    }
    return;
  }
  // The rows' set bits and changes are noted as they are merged.
  pending_.first = std::min(pending_.first, y);
  pending_.last = std::max(pending_.last, y + rows - 1);
  pending_.pending.set(y, last);
  std::memcpy(&pending_.block_rows[y * row_bytes], block_rows,
              static_cast<std::size_t>(rows * row_bytes));
}

void GraphicsVram::merge_pending_rows() const {
  // Locals, so that the byte stores below do not make the compiler reload them.
  const std::uint32_t mask = pending_.mask, keep = ~mask;
  const int page = pending_.page, planes = pending_.planes, last = pending_.last;
  const int shift = pending_.x & 7;
  const int segment_bytes = pending_.segment_bytes, row_bytes = kPlanes * segment_bytes;
  // The screen bytes the mask covers: the rest of the four keep their bits.
  const int first_written = pending_.x / 8 + std::countl_zero(mask) / 8;
  const int last_written = pending_.x / 8 + 3 - std::countr_zero(mask) / 8;
  // The segments of the planes written: at most 12 bytes at the start of a row's, read as a
  // word and a half with the bytes beyond them masked off. Every row's 12 bytes lie inside
  // block_rows, whose rows are at least 4 bytes long.
  const int drawn_bytes = planes * segment_bytes;
  static_assert(kPlanes * 3 <= 12 && kScreenHeight * kPlanes * 3 >= (kScreenHeight - 1) * 4 + 12);
  const std::uint64_t drawn_low =
      drawn_bytes >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * drawn_bytes)) - 1;
  const std::uint64_t drawn_high =
      drawn_bytes > 8 ? (std::uint64_t{1} << (8 * (drawn_bytes - 8))) - 1 : 0;
  std::uint8_t* first_byte = &planes_[page][0][pending_.x / 8];
  RowSet& bits = rows_with_bits_[page];
  RowSpans& bytes_with_bits = bytes_with_bits_[page];
  RowSpans& changed_bytes = changed_bytes_[page];
  int bits_first = bits_first_[page], bits_last = bits_last_[page];
  Rows& changed = changed_rows_[page];
  RowSet& pending = pending_.pending;
  for (int y = pending.find(pending_.first, last); y <= last; y = pending.find(y + 1, last)) {
    const std::uint8_t* segment = &pending_.block_rows[y * row_bytes];
    std::uint64_t low;
    std::uint32_t high;
    std::memcpy(&low, segment, sizeof low);
    std::memcpy(&high, segment + 8, sizeof high);
    const bool any_bit = ((low & drawn_low) | (high & drawn_high)) != 0;
    // A blank row over a row with no set bit (the blank put over a drop that was never
    // merged) leaves every byte as it is.
    if (!any_bit && !bits.test(y)) continue;
    if (any_bit) {
      bits.set(y);
      widen(bytes_with_bits[y], first_written, last_written);
      bits_first = std::min(bits_first, y);
      bits_last = std::max(bits_last, y);
    }
    changed[y] = true;
    widen(changed_bytes[y], first_written, last_written);
    std::uint8_t* out = first_byte + y * kPlaneBytesPerRow;
    if (!any_bit) {
      // A blank row (the blank put over a drop shown): the mask's bits cleared.
      const std::uint32_t kept = big_endian_word(keep);
      for (int plane = 0; plane < planes; ++plane, out += kPlaneBytes) {
        std::uint32_t screen;
        std::memcpy(&screen, out, sizeof screen);
        screen &= kept;
        std::memcpy(out, &screen, sizeof screen);
      }
      continue;
    }
    for (int plane = 0; plane < planes; ++plane, out += kPlaneBytes, segment += segment_bytes) {
      // The segment's bytes from the top of a word, moved into place.
      std::uint32_t block = std::uint32_t{segment[0]} << 24;
      if (segment_bytes > 1) block |= std::uint32_t{segment[1]} << 16;
      if (segment_bytes > 2) block |= std::uint32_t{segment[2]} << 8;
      block = (block >> shift) & mask;
      // The four screen bytes as one big-endian word: the leftmost pixel in the top bit.
      std::uint32_t screen;
      std::memcpy(&screen, out, sizeof screen);
      const std::uint32_t result = big_endian_word((big_endian_word(screen) & keep) | block);
      std::memcpy(out, &result, sizeof result);
    }
  }
  bits_first_[page] = bits_first, bits_last_[page] = bits_last;
  pending.reset(pending_.first, last);
  pending_.first = kScreenHeight, pending_.last = -1;
}

GraphicsBios::GraphicsBios(Machine& machine)
    : machine_(machine), sixteen_colours_(machine.config().sixteen_colours) {
  for (int number = 0; number < 16; ++number) {
    palette_[number] = power_on_colour_code(number, sixteen_colours_);
  }
}

void GraphicsBios::reset_drawing_state() {
  page_drawn_ = 0;
  page_shown_ = 0;
  view_ = PlaneRectangle{};
}

void GraphicsBios::initialise(const InitialiseCall& call) {
  observe(call);
  machine_.charge(machine_.costs().bios_call);
  reset_drawing_state();
}

void GraphicsBios::screen_mode(const ScreenModeCall& call) {
  observe(call);
  machine_.charge(machine_.costs().bios_call);
  // Switch 0 shows the graphics, 1 hides them; anything else (FFh) leaves them as they are.
  if (call.display_switch == 0) display_on_ = true;
  if (call.display_switch == 1) display_on_ = false;
  page_drawn_ = call.page_drawn & 1;
  // The display value is a mask of the pages shown: 1 page 0, 2 page 1, 0 none.
  page_shown_ = call.display_value & 1 ? 0 : call.display_value & 2 ? 1 : -1;
}

void GraphicsBios::view(const ViewCall& call) {
  observe(call);
  machine_.charge(machine_.costs().bios_call);
  const PlaneRectangle asked{std::min(call.x1, call.x2), std::min(call.y1, call.y2),
                             std::max(call.x1, call.x2), std::max(call.y1, call.y2)};
  view_ =
      PlaneRectangle{std::max(asked.x1, 0), std::max(asked.y1, 0),
                     std::min(asked.x2, kScreenWidth - 1), std::min(asked.y2, kScreenHeight - 1)};
  if (call.area_colour != 0xFF) fill_box_banded(view_, colour_bits(call.area_colour));
  if (call.border_colour != 0xFF) {
    // The frame runs just outside the rectangle, so it is drawn around the view, not in it.
    const PlaneRectangle inside = view_;
    view_ = PlaneRectangle{};
    const std::uint8_t colour = colour_bits(call.border_colour);
    const int left = asked.x1 - 1, top = asked.y1 - 1, right = asked.x2 + 1, bottom = asked.y2 + 1;
    Cycles pixels = draw_line(left, top, right, top, colour, 0xFFFF);
    pixels += draw_line(right, top, right, bottom, colour, 0xFFFF);
    pixels += draw_line(right, bottom, left, bottom, colour, 0xFFFF);
    pixels += draw_line(left, bottom, left, top, colour, 0xFFFF);
    view_ = inside;
    machine_.charge(pixels * machine_.costs().line_pixel);
  }
}

void GraphicsBios::colours(const ColourCall& call) {
  observe(call);
  machine_.charge(machine_.costs().bios_call);
}

void GraphicsBios::palette(const PaletteCall& call) {
  observe(call);
  machine_.charge(machine_.costs().bios_call);
  const int number = call.colour_number & (sixteen_colours_ ? 15 : 7);
  palette_[number] = static_cast<std::uint16_t>(call.colour_code & (sixteen_colours_ ? 0xFFF : 7));
}

void GraphicsBios::set_pixel(const SetPixelCall& call) {
  observe(call);
  machine_.charge(machine_.costs().bios_call + machine_.costs().pixel_access);
  plot(call.x, call.y, colour_bits(call.colour));
}

std::uint8_t GraphicsBios::read_pixel(const ReadPixelCall& call) {
  observe(call);
  machine_.charge(machine_.costs().bios_call + machine_.costs().pixel_access);
  if (!PlaneRectangle{}.contains(call.x, call.y)) return 0;
  return vram_.pixel(page_drawn_, call.x, call.y);
}

std::uint16_t GraphicsBios::rom_entry_offset(int k) const {
  return static_cast<std::uint16_t>(0x0100 + 0x40 * k);
}

}  // namespace drops::machine
