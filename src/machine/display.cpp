// SPDX-License-Identifier: MIT
#include "machine/display.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>

#include "machine/machine.h"
#include "machine/text_overlay.h"

namespace drops::machine {

namespace {

Rgb palette_colour(std::uint16_t code, bool sixteen_colours) {
  if (!sixteen_colours) {
    // Digital palette: (red x 4) + (green x 2) + blue, one bit each.
    auto level = [](bool on) { return static_cast<std::uint8_t>(on ? 255 : 0); };
    return {level(code & 4), level(code & 2), level(code & 1)};
  }
  // Analogue palette: (red x 256) + (green x 16) + blue, four bits each.
  auto level = [](int nibble) { return static_cast<std::uint8_t>((nibble & 15) * 17); };
  return {level(code >> 8), level(code >> 4), level(code)};
}

static_assert(std::endian::native == std::endian::little, "frames are composed little-endian");

// For a plane byte, eight bytes in memory order, each 1 where its pixel's bit is set: the
// leftmost pixel (the most significant bit) first.
constexpr std::array<std::uint64_t, 256> spread_bits_table() {
  std::array<std::uint64_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    for (int pixel = 0; pixel < 8; ++pixel) {
      if (byte & (0x80 >> pixel)) table[byte] |= std::uint64_t{1} << (8 * pixel);
    }
  }
  return table;
}
constexpr std::array<std::uint64_t, 256> kSpreadBits = spread_bits_table();

// Eight pixels at a time from the four planes' bytes, `bytes` of them from `offset`.
void spread_planes(const GraphicsVram::Page& planes, int offset, int bytes, std::uint8_t* out) {
  // Raw pointers keep the loop cheap in unoptimised builds too (tests compose every frame
  // of a whole run).
  const std::uint8_t *blue = planes[0].data(), *red = planes[1].data();
  const std::uint8_t *green = planes[2].data(), *intensity = planes[3].data();
  const std::uint64_t* spread = kSpreadBits.data();
  for (const int end = offset + bytes; offset < end; ++offset, out += 8) {
    // Each plane's bit spread into its place in eight bytes.
    const std::uint64_t pixels = spread[blue[offset]] | spread[red[offset]] << 1 |
                                 spread[green[offset]] << 2 | spread[intensity[offset]] << 3;
    std::memcpy(out, &pixels, sizeof pixels);
  }
}

// The same bytes spread over the pixels already in `out`: only the eight-pixel words that
// differ are stored. Gives the pixels that differed, first..end - 1 from `out` (none when
// first == end).
PixelSpan spread_planes_over(const GraphicsVram::Page& planes, int offset, int bytes,
                             std::uint8_t* out) {
  const std::uint8_t *blue = planes[0].data(), *red = planes[1].data();
  const std::uint8_t *green = planes[2].data(), *intensity = planes[3].data();
  const std::uint64_t* spread = kSpreadBits.data();
  int first = -1, last = -1;
  for (int i = 0; i < bytes; ++i, ++offset, out += 8) {
    const std::uint64_t pixels = spread[blue[offset]] | spread[red[offset]] << 1 |
                                 spread[green[offset]] << 2 | spread[intensity[offset]] << 3;
    std::uint64_t before;
    std::memcpy(&before, out, sizeof before);
    const std::uint64_t difference = pixels ^ before;
    if (difference == 0) continue;
    // Little-endian: the low byte is the leftmost pixel.
    if (first < 0) first = 8 * i + std::countr_zero(difference) / 8;
    last = 8 * i + 7 - std::countl_zero(difference) / 8;
    std::memcpy(out, &pixels, sizeof pixels);
  }
  if (first < 0) return {0, 0};
  return {static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last + 1)};
}

// Stamps of frames of different displays never match, also across machines.
std::atomic<std::uint64_t> displays_made{0};

}  // namespace

Display::Display(Machine& machine) : machine_(machine), id_(++displays_made) {}

void Display::start() {
  machine_.clock().set_handler(TimedEvent::kDisplayRefresh, [this] { refresh(); });
  next_refresh_ = refresh_time(refreshes_);
  next_refresh_remainder_ = refreshes_ * kCyclesPerSecond * 100 % kRefreshHundredthsHz;
  schedule_next_refresh();
}

void Display::schedule_next_refresh() {
  // refresh_time(n + 1) is refresh_time(n) and a period's whole cycles, and one more when
  // the remainders of the division add up to a whole one.
  constexpr std::uint64_t kPeriod = kCyclesPerSecond * 100;
  next_refresh_ += kPeriod / kRefreshHundredthsHz;
  next_refresh_remainder_ += kPeriod % kRefreshHundredthsHz;
  if (next_refresh_remainder_ >= kRefreshHundredthsHz) {
    next_refresh_remainder_ -= kRefreshHundredthsHz;
    ++next_refresh_;
  }
  machine_.clock().schedule(TimedEvent::kDisplayRefresh, next_refresh_);
}

void Display::refresh() {
  ++refreshes_;
  schedule_next_refresh();
  HostInterface& host = machine_.host();
  host.on_refresh(machine_);
  if (host.wants_frame(machine_.now())) host.on_frame(compose_next(), machine_.now());
  host.after_refresh(machine_);
}

void Display::compose_palette(std::array<Rgb, kFrameColours>& palette) const {
  const GraphicsBios& graphics = machine_.graphics();
  for (int c = 0; c < 16; ++c) {
    palette[c] = palette_colour(graphics.palette_code(c), graphics.sixteen_colours());
  }
  for (int grb = 0; grb < 8; ++grb) {
    auto level = [](bool on) { return static_cast<std::uint8_t>(on ? 255 : 0); };
    palette[kTextColourBase + grb] = {level(grb & 2), level(grb & 4), level(grb & 1)};
  }
}

void Display::compose_row(int y, bool with_text, std::uint8_t* line) const {
  const GraphicsBios& graphics = machine_.graphics();
  if (graphics.display_on()) {
    spread_planes(graphics.vram().planes()[0], y * kPlaneBytesPerRow, kPlaneBytesPerRow, line);
  } else {
    std::memset(line, 0, kScreenWidth);
  }
  if (with_text) compose_text_row(machine_, y, line);
}

void Display::compose(Frame& frame) const {
  compose_palette(frame.palette);
  const GraphicsBios& graphics = machine_.graphics();
  if (!graphics.display_on()) {
    std::fill(frame.pixels.begin(), frame.pixels.end(), std::uint8_t{0});
  } else {
    spread_planes(graphics.vram().planes()[0], 0, kPlaneBytes, frame.pixels.data());
  }
  compose_text(machine_, frame);
  frame.changes = FrameChanges{};
}

const Frame& Display::compose_next() {
  GraphicsBios& graphics = machine_.graphics();
  TextDisplay& text = machine_.text();
  FrameChanges& changes = frame_.changes;
  const std::uint64_t number = changes.stamp.number + 1;
  const bool first = number == 1;
  changes.stamp = {id_, number};

  std::array<Rgb, kFrameColours> palette{};
  compose_palette(palette);
  changes.palette = first || palette != frame_.palette;
  if (changes.palette) {
    frame_.palette = palette;
    changes.palette_changed_in = number;
  }

  // The rows to compose again: those the VRAM's page 0 or the text plane wrote, or all of
  // them when what the whole picture is made of changed.
  // Rows only the VRAM wrote are composed again only in the bytes it wrote; the rest
  // (text over them, or everything) whole.
  GraphicsVram::RowSpans& bytes = written_bytes_;
  FrameRows dirty = graphics.vram().take_changed_rows(0, &bytes);
  FrameRows whole;
  const std::bitset<kTextRowsMax> text_rows = text.take_changed_rows();
  const int rows_shown = text.rows(), row_height = kScreenHeight / rows_shown;
  if (first || graphics.display_on() != composed_display_on_ || rows_shown != composed_text_rows_) {
    whole.set();
    for (int row = 0; row < rows_shown; ++row) text_shows_[row] = text_row_shows(machine_, row);
  } else if (text_rows.any()) {
    for (int row = 0; row < rows_shown; ++row) {
      if (!text_rows[row]) continue;
      text_shows_[row] = text_row_shows(machine_, row);
      for (int y = row * row_height; y < (row + 1) * row_height; ++y) whole.set(y);
    }
  }
  if (!graphics.display_on()) whole |= dirty;
  dirty |= whole;
  composed_display_on_ = graphics.display_on();
  composed_text_rows_ = rows_shown;

  changes.rows.reset();
  if (first) {
    compose(frame_);
    frame_.changes.stamp = {id_, number};
    frame_.changes.row_changed_in.fill(number);
    frame_.changes.palette_changed_in = number;
    return frame_;
  }
  // A row is marked changed only where it differs, so that the rows marked changed are
  // those that did: the bytes the VRAM wrote are spread over the row as it is, a whole row
  // is composed aside and compared.
  std::array<std::uint8_t, kScreenWidth>& line = line_;
  const bool any_text_shows = text_shows_.any();
  for_each_row(dirty, [&](int y) {
    // Most screens show no text: no division then.
    const bool text_shows = any_text_shows && text_shows_[y / row_height];
    std::uint8_t* row = frame_.row(y);
    if (!whole[y] && !text_shows) {
      // Graphics alone, in the bytes written: the rest of the row is as it was.
      const int first_byte = bytes[y].first, count = bytes[y].last - first_byte + 1;
      if (count <= 0) return;
      const PixelSpan differs =
          spread_planes_over(graphics.vram().planes()[0], y * kPlaneBytesPerRow + first_byte, count,
                             row + first_byte * 8);
      if (differs.first == differs.end) return;
      changes.columns[y] = {static_cast<std::uint16_t>(first_byte * 8 + differs.first),
                            static_cast<std::uint16_t>(first_byte * 8 + differs.end)};
    } else {
      compose_row(y, text_shows, line.data());
      if (std::memcmp(row, line.data(), kScreenWidth) == 0) return;
      const int first = first_difference(row, line.data(), kScreenWidth);
      changes.columns[y] = {
          static_cast<std::uint16_t>(first),
          static_cast<std::uint16_t>(last_difference(row, line.data(), first) + 1)};
      std::memcpy(row, line.data(), kScreenWidth);
    }
    changes.rows.set(y);
    changes.row_changed_in[y] = number;
  });
  return frame_;
}

}  // namespace drops::machine
