#include "platform/display.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/machine.h"
#include "platform/text_overlay.h"

namespace drops::platform {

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

}  // namespace

Display::Display(Machine& machine) : machine_(machine) {}

void Display::start() {
  machine_.clock().set_handler(TimedEvent::kDisplayRefresh, [this] { refresh(); });
  machine_.clock().schedule(TimedEvent::kDisplayRefresh, refresh_time(refreshes_ + 1));
}

void Display::refresh() {
  ++refreshes_;
  machine_.clock().schedule(TimedEvent::kDisplayRefresh, refresh_time(refreshes_ + 1));
  HostInterface& host = machine_.host();
  host.on_refresh(machine_);
  if (host.wants_frame(machine_.now())) {
    compose(frame_);
    host.on_frame(frame_, machine_.now());
  }
  host.after_refresh(machine_);
}

void Display::compose(Frame& frame) const {
  const GraphicsBios& graphics = machine_.graphics();
  for (int c = 0; c < 16; ++c) {
    frame.palette[c] = palette_colour(graphics.palette_code(c), graphics.sixteen_colours());
  }
  for (int grb = 0; grb < 8; ++grb) {
    auto level = [](bool on) { return static_cast<std::uint8_t>(on ? 255 : 0); };
    frame.palette[kTextColourBase + grb] = {level(grb & 2), level(grb & 4), level(grb & 1)};
  }
  if (!graphics.display_on()) {
    std::fill(frame.pixels.begin(), frame.pixels.end(), std::uint8_t{0});
  } else {
    // Raw pointers keep the loop cheap in unoptimised builds too (tests compose every
    // frame of a whole run).
    const auto& planes = graphics.vram().planes()[0];
    const std::uint8_t *blue = planes[0].data(), *red = planes[1].data();
    const std::uint8_t *green = planes[2].data(), *intensity = planes[3].data();
    const std::uint64_t* spread = kSpreadBits.data();
    std::uint8_t* out = frame.pixels.data();
    for (int offset = 0; offset < kPlaneBytes; ++offset, out += 8) {
      // Eight pixels at once: each plane's bit spread into its place in eight bytes.
      const std::uint64_t pixels = spread[blue[offset]] | spread[red[offset]] << 1 |
                                   spread[green[offset]] << 2 | spread[intensity[offset]] << 3;
      std::memcpy(out, &pixels, sizeof pixels);
    }
  }
  compose_text(machine_, frame);
}

}  // namespace drops::platform
