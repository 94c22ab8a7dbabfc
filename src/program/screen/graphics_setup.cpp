// SPDX-License-Identifier: MIT
// The graphics plane's set-up at start-up, the once-per-run work of the first operation,
// and the reset at the end of the program.
#include "machine/machine.h"
#include "program/screen/graphics_plane.h"

namespace drops::screen {

namespace {

constexpr int kBiosVectorCount = 16;  // A0h to AFh
constexpr std::uint8_t kFirstBiosVector = 0xA0;

// Red, green and blue levels (0 to 15) of the default palette, by colour number.
struct Levels {
  std::uint16_t red, green, blue;
};
constexpr std::array<Levels, 16> kDefaultLevels{{
    {0, 0, 0},
    {0, 0, 15},
    {15, 0, 0},
    {15, 0, 15},
    {0, 15, 0},
    {0, 15, 15},
    {15, 15, 0},
    {15, 15, 15},
    {7, 7, 7},
    {0, 0, 10},
    {10, 0, 0},
    {10, 0, 10},
    {0, 10, 0},
    {0, 10, 10},
    {10, 10, 0},
    {10, 10, 10},
}};

// 8-colour codes: (red x 4) + (green x 2) + blue with 1-bit components.
constexpr std::array<std::uint16_t, 8> kDigitalCodes{0, 1, 4, 5, 2, 3, 6, 7};

constexpr machine::ScreenModeCall kPage0DrawnAndShown{3, 0xFF, 0, 1};

}  // namespace

std::uint16_t GraphicsPlane::default_colour_code(int colour_number) const {
  const Levels& levels = kDefaultLevels[colour_number & 15];
  if (!sixteen_colours_) {
    return keep_graphics_ ? static_cast<std::uint16_t>(colour_number & 7)
                          : kDigitalCodes[colour_number & 7];
  }
  if (keep_graphics_) return levels.green * 256 + levels.red * 16 + levels.blue;
  return levels.red * 256 + levels.green * 16 + levels.blue;
}

void GraphicsPlane::point_bios_vectors_at_rom() {
  machine::Dos& dos = machine_.dos();
  std::array<machine::FarPointer, kBiosVectorCount> saved{};
  for (int k = 0; k < kBiosVectorCount; ++k) {
    const auto vector = static_cast<std::uint8_t>(kFirstBiosVector + k);
    saved[k] = dos.get_vector(vector);
    dos.set_vector(vector, {machine::kGraphicsRomSegment, machine_.graphics().rom_entry_offset(k)});
  }
  saved_bios_vectors_ = saved;
}

void GraphicsPlane::set_up() {
  machine_.charge(machine_.costs().service_call);
  machine::GraphicsBios& bios = machine_.graphics();

  point_bios_vectors_at_rom();
  bios.initialise({kGraphicsWorkArea});
  bios.screen_mode({3, 0, 0, 1});
  bios.colours({0, {0xFF, 0xFF, 0xFF}, 2});

  // 16-colour probe: colour 15 only survives at (0, 0) when the fourth plane exists.
  const std::uint8_t saved_colour = bios.read_pixel({0, 0});
  bios.set_pixel({0, 0, 15});
  const std::uint8_t read_back = bios.read_pixel({0, 0});
  bios.set_pixel({0, 0, saved_colour});
  sixteen_colours_ = read_back == 15;

  bios.screen_mode(kPage0DrawnAndShown);
  if (!keep_graphics_) bios.clear();
  if (sixteen_colours_) bios.colours({0, {0xFF, 0xFF, 0xFF}, 2});
  if (!keep_graphics_) full_reset();

  // The screen's settings (80 columns, foreground 7, background 0) are fixed here.
  bios.screen_mode(kPage0DrawnAndShown);
  reset_viewport();
}

void GraphicsPlane::full_reset() {
  machine::GraphicsBios& bios = machine_.graphics();
  bios.view({0, 0, 639, 399, 0xFF, 0xFF});
  bios.screen_mode({3, 0, 1, 0});
  bios.clear();
  bios.screen_mode({3, 0, 0, 1});
  bios.clear();
}

void GraphicsPlane::reset_palette() {
  const int colours = sixteen_colours_ ? 16 : 8;
  for (int n = 0; n < colours; ++n) {
    machine_.graphics().palette({static_cast<std::uint8_t>(n), default_colour_code(n)});
  }
}

void GraphicsPlane::begin_operation() {
  if (first_operation_done_) return;
  first_operation_done_ = true;
  if (!keep_graphics_) full_reset();
  machine_.graphics().screen_mode(kPage0DrawnAndShown);
  reset_palette();
}

void GraphicsPlane::reset_at_end() {
  if (keep_graphics_) return;
  machine_.charge(machine_.costs().service_call);
  full_reset();
  machine_.graphics().initialise({kGraphicsWorkArea});
  // Display BIOS: graphics mode 640 x 400 (function 42h, CH = C0h), then display off (41h).
  machine_.text().set_graphics_mode(0xC0);
  machine_.text().graphics_display_off();
}

void GraphicsPlane::restore_bios_vectors() {
  if (!saved_bios_vectors_) return;
  for (int k = 0; k < kBiosVectorCount; ++k) {
    machine_.dos().set_vector(static_cast<std::uint8_t>(kFirstBiosVector + k),
                              (*saved_bios_vectors_)[k]);
  }
  saved_bios_vectors_.reset();
}

}  // namespace drops::screen
