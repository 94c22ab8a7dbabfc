// SPDX-License-Identifier: MIT
// The on-screen display's text in the text plane's glyphs: ASCII and half-width katakana
// half width, kanji and kana full width from the JIS X 0208 set, in the box's width.
#include <gtest/gtest.h>

#include <SDL.h>

#include "host/system/language.h"
#include "host/window/hotkeys.h"
#include "host/window/osd.h"
#include "machine/font.h"

namespace drops::host {
namespace {

TEST(OsdText, EachCharacterTakesItsGlyphAndItsWidth) {
  // "一" is JIS 306Ch, "時" 3B7Eh; "ｶ" the half-width katakana B6h.
  const std::vector<OsdGlyph> glyphs = osd_glyphs("\xEF\xBD\xB6一時 5%\xFF");
  ASSERT_EQ(glyphs.size(), 7u);
  EXPECT_EQ(glyphs[0].narrow, machine::ank_glyph(0xB6));
  EXPECT_EQ(glyphs[1].wide, machine::kanji_glyph(0x306C));
  EXPECT_EQ(glyphs[2].wide, machine::kanji_glyph(0x3B7E));
  EXPECT_EQ(glyphs[3].narrow, machine::ank_glyph(' '));
  EXPECT_EQ(glyphs[5].narrow, machine::ank_glyph('%'));
  EXPECT_EQ(glyphs[6].narrow, machine::ank_glyph('?'));  // no UTF-8
  int width = 0;
  for (const OsdGlyph& glyph : glyphs) width += glyph.width();
  EXPECT_EQ(width, 5 * 8 + 2 * 16);
  // A character Shift-JIS lacks is shown as '?', once.
  const std::vector<OsdGlyph> emoji = osd_glyphs("\xF0\x9F\x92\xA7");
  ASSERT_EQ(emoji.size(), 1u);
  EXPECT_EQ(emoji[0].narrow, machine::ank_glyph('?'));
}

TEST(OsdText, TheBoxIsAsWideAsTheWidestLineInGlyphs) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 640, 400, 32, SDL_PIXELFORMAT_RGB888);
  ASSERT_NE(surface, nullptr);
  const PictureRect picture{0, 0, 640, 400};
  // Four full-width characters are as wide as eight ASCII ones.
  const SDL_Rect japanese = draw_osd(surface, picture, {"一時停止"});
  const SDL_Rect ascii = draw_osd(surface, picture, {"12345678"});
  EXPECT_EQ(japanese.w, ascii.w);
  EXPECT_EQ(japanese.w, 8 * 8 + 2 * 4);
  SDL_FreeSurface(surface);
}

TEST(OsdText, TheWindowsMessagesAreInTheUsersLanguage) {
  system::set_language(system::Language::kJapanese);
  EXPECT_EQ(shown_action("paused"), "一時停止");
  EXPECT_EQ(shown_action("speed 2x"), "速度 2x");
  EXPECT_EQ(shown_action("fast-forward 16x"), "早送り 16x");
  EXPECT_NE(translated_hotkey_help().find("  Ctrl+Alt+P    一時停止 / 再開\n"), std::string::npos);
  system::set_language(system::Language::kEnglish);
  EXPECT_EQ(shown_action("paused"), "paused");
  EXPECT_EQ(translated_hotkey_help(), hotkey_help());
}

}  // namespace
}  // namespace drops::host
