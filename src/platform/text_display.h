// Text memory (segments A000h codes, A200h attributes), the text display controller
// (ports 60h/62h) and the display BIOS functions of interrupt 18h.
#pragma once

#include <array>
#include <cstdint>

namespace drops::platform {

class Machine;

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRowsMax = 25;
inline constexpr int kTextCells = kTextColumns * kTextRowsMax;
inline constexpr std::uint8_t kWhiteAttribute = 0xE1;

class TextDisplay {
 public:
  explicit TextDisplay(Machine& machine);

  // Text memory: one word of character code and one attribute byte per cell;
  // cell (row, column) is at word ((row - 1) x 80 + column - 1).
  std::uint16_t code(int cell) const { return codes_[cell]; }
  std::uint8_t attribute(int cell) const { return attributes_[cell]; }
  void write_cell(int cell, std::uint16_t code, std::uint8_t attribute);

 private:
  Machine& machine_;
  std::array<std::uint16_t, kTextCells> codes_{};
  std::array<std::uint8_t, kTextCells> attributes_{};
};

}  // namespace drops::platform
