// SPDX-License-Identifier: MIT
// Draws the text plane over a scanned-out frame: 80 cells of 8 x 16 pixels per row (rows
// 16 pixels high in 25-line mode, 20 in 20-line mode, the glyph at the top). A cell shows
// its glyph's strokes in the attribute's colour with the graphics between them; a space
// shows the graphics alone, and so does every cell whose attribute has the secret bit
// clear. A two-byte character draws its left half in its first cell and its right half in
// the second.
#pragma once

#include <cstdint>

#include "machine/frame.h"

namespace drops::machine {

class Machine;

// Text attribute bits: bits 7..5 give the colour as G, R, B.
inline constexpr std::uint8_t kAttributeVisible = 0x01;  // clear: the cell is secret
inline constexpr std::uint8_t kAttributeBlink = 0x02;    // (not shown as blinking)
inline constexpr std::uint8_t kAttributeReverse = 0x04;
inline constexpr std::uint8_t kAttributeUnderline = 0x08;
inline constexpr int kAttributeColourShift = 5;

void compose_text(const Machine& machine, Frame& frame);
// The text plane over one row of pixels, `line` (640 colour indices) at screen row y.
void compose_text_row(const Machine& machine, int y, std::uint8_t* line);
// Whether a cell of text row `row` (from 0) shows anything over the graphics.
bool text_row_shows(const Machine& machine, int row);

}  // namespace drops::machine
