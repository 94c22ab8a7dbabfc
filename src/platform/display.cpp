#include "platform/display.h"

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
  const auto& planes = graphics.vram().planes[0];
  const bool shown = graphics.display_on();
  for (int offset = 0; offset < kPlaneBytes; ++offset) {
    const std::uint8_t b = shown ? planes[0][offset] : 0;
    const std::uint8_t r = shown ? planes[1][offset] : 0;
    const std::uint8_t g = shown ? planes[2][offset] : 0;
    const std::uint8_t e = shown ? planes[3][offset] : 0;
    std::uint8_t* out = &frame.pixels[offset * 8];
    for (int bit = 0; bit < 8; ++bit) {
      const int shift = 7 - bit;
      out[bit] = static_cast<std::uint8_t>(((b >> shift) & 1) | (((r >> shift) & 1) << 1) |
                                           (((g >> shift) & 1) << 2) | (((e >> shift) & 1) << 3));
    }
  }
  compose_text(machine_, frame);
}

}  // namespace drops::platform
