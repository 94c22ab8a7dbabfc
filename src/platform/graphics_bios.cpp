#include "platform/graphics_bios.h"

#include "platform/machine.h"

namespace drops::platform {

std::uint8_t GraphicsVram::pixel(int page, int x, int y) const {
  const int offset = y * kPlaneBytesPerRow + x / 8;
  const int shift = 7 - (x & 7);
  std::uint8_t colour = 0;
  for (int plane = 0; plane < kPlanes; ++plane) {
    colour |= static_cast<std::uint8_t>(((planes[page][plane][offset] >> shift) & 1) << plane);
  }
  return colour;
}

void GraphicsVram::set_pixel(int page, int x, int y, std::uint8_t colour) {
  const int offset = y * kPlaneBytesPerRow + x / 8;
  const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
  for (int plane = 0; plane < kPlanes; ++plane) {
    auto& byte = planes[page][plane][offset];
    byte = (colour >> plane) & 1 ? (byte | bit) : (byte & ~bit);
  }
}

GraphicsBios::GraphicsBios(Machine& machine)
    : machine_(machine), sixteen_colours_(machine.config().sixteen_colours) {}

void GraphicsBios::initialise(const InitialiseCall& call) { observe(call); }
void GraphicsBios::screen_mode(const ScreenModeCall& call) { observe(call); }
void GraphicsBios::view(const ViewCall& call) { observe(call); }
void GraphicsBios::colours(const ColourCall& call) { observe(call); }
void GraphicsBios::palette(const PaletteCall& call) { observe(call); }
void GraphicsBios::clear(const ClearCall& call) { observe(call); }
void GraphicsBios::set_pixel(const SetPixelCall& call) { observe(call); }
void GraphicsBios::line(const LineCall& call) { observe(call); }
void GraphicsBios::circle(const CircleCall& call) { observe(call); }
void GraphicsBios::fill(const FillCall& call) { observe(call); }
void GraphicsBios::block_read(const BlockReadCall& call) { observe(call); }
void GraphicsBios::block_write(const BlockWriteCall& call) { observe(call); }
std::uint8_t GraphicsBios::read_pixel(const ReadPixelCall& call) {
  observe(call);
  return 0;
}
std::uint16_t GraphicsBios::rom_entry_offset(int k) const {
  return static_cast<std::uint16_t>(0x0100 + 0x40 * k);
}

}  // namespace drops::platform
