// SPDX-License-Identifier: MIT
// The glyphs of the text plane: the 8 x 16 single-byte (ANK) set and the 16 x 16 kanji set
// indexed by JIS code, as the PC-98's character generator holds them. The tables are
// compiled in from bitmap fonts at build time (library drops_font).
#pragma once

#include <cstdint>

namespace drops::machine {

inline constexpr int kGlyphRows = 16;
inline constexpr int kJisFirst = 0x21;  // both bytes of a JIS X 0208 code lie in 21h..7Eh
inline constexpr int kJisLast = 0x7E;
inline constexpr int kJisSpan = kJisLast - kJisFirst + 1;

// Row 0 is the top; the most significant bit is the leftmost pixel.
extern const std::uint8_t kAnkGlyphs[256][kGlyphRows];
extern const std::uint16_t kKanjiGlyphs[kJisSpan * kJisSpan][kGlyphRows];
extern const std::uint16_t kBlankKanjiGlyph[kGlyphRows];

// Codes 20h..7Eh (5Ch is the yen sign, 7Eh the overline, as on the PC-98) and the half-width
// katakana A1h..DFh have glyphs; every other code is blank.
inline const std::uint8_t* ank_glyph(std::uint8_t code) {
  return kAnkGlyphs[code];
}

// `jis` is first byte x 100h + second byte; a code outside the JIS X 0208 grid, or one the
// font lacks, is blank.
inline const std::uint16_t* kanji_glyph(std::uint16_t jis) {
  const int first = jis >> 8;
  const int second = jis & 0xFF;
  if (first < kJisFirst || first > kJisLast || second < kJisFirst || second > kJisLast) {
    return kBlankKanjiGlyph;
  }
  return kKanjiGlyphs[(first - kJisFirst) * kJisSpan + (second - kJisFirst)];
}

}  // namespace drops::machine
