// SPDX-License-Identifier: MIT
#include "host/window/osd.h"

#include <algorithm>
#include <optional>

#include "host/terminal/console_encoding.h"
#include "machine/font.h"
#include "machine/graphics_bios.h"
#include "machine/shift_jis.h"

namespace drops::host {

namespace {

using namespace std::chrono_literals;

constexpr auto kMessageTime = 2500ms;
constexpr int kMargin = 4;  // picture pixels around the text and from the picture's corner

// The length of the UTF-8 sequence that `lead` starts; 0 for a byte that starts none.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

int width_of(const std::vector<OsdGlyph>& glyphs) {
  int width = 0;
  for (const OsdGlyph& glyph : glyphs) width += glyph.width();
  return width;
}

}  // namespace

std::vector<OsdGlyph> osd_glyphs(std::string_view line) {
  std::vector<OsdGlyph> glyphs;
  for (std::size_t at = 0; at < line.size();) {
    const auto lead = static_cast<unsigned char>(line[at]);
    if (lead < 0x80) {
      glyphs.push_back({machine::ank_glyph(lead), nullptr});
      ++at;
      continue;
    }
    std::size_t length = sequence_length(lead);
    if (at + length > line.size()) length = 0;
    for (std::size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(line[at + i]) & 0xC0) != 0x80) length = 0;
    }
    const std::optional<std::string> code =
        length > 0 ? utf8_to_cp932(line.substr(at, length)) : std::nullopt;
    at += std::max<std::size_t>(length, 1);
    if (code && code->size() == 1) {
      glyphs.push_back({machine::ank_glyph(static_cast<std::uint8_t>((*code)[0])), nullptr});
    } else if (code && code->size() == 2) {
      const std::uint16_t jis = machine::shift_jis_to_jis(static_cast<std::uint8_t>((*code)[0]),
                                                          static_cast<std::uint8_t>((*code)[1]));
      glyphs.push_back({nullptr, machine::kanji_glyph(jis)});
    } else {
      glyphs.push_back({machine::ank_glyph('?'), nullptr});
    }
  }
  return glyphs;
}

void Osd::say(std::string message, WallClock::time_point now) {
  message_ = std::move(message);
  message_until_ = now + kMessageTime;
}

std::vector<std::string> Osd::lines(WallClock::time_point now) const {
  std::vector<std::string> lines;
  if (!status_.empty()) lines.push_back(status_);
  if (!message_.empty() && now < message_until_) lines.push_back(message_);
  lines.insert(lines.end(), panel_.begin(), panel_.end());
  return lines;
}

SDL_Rect draw_osd(SDL_Surface* surface, const PictureRect& picture,
                  const std::vector<std::string>& lines) {
  if (lines.empty() || !surface || picture.width <= 0) return {};
  const int scale = std::max(1, picture.width / machine::kScreenWidth);
  std::vector<std::vector<OsdGlyph>> glyphs;
  int widest = 0;
  for (const std::string& line : lines) {
    glyphs.push_back(osd_glyphs(line));
    widest = std::max(widest, width_of(glyphs.back()));
  }
  SDL_Rect box{picture.x + kMargin * scale, picture.y + kMargin * scale,
               (widest + 2 * kMargin) * scale,
               (static_cast<int>(lines.size()) * machine::kGlyphRows + 2 * kMargin) * scale};
  // Kept inside the picture.
  box.w = std::min(box.w, picture.x + picture.width - box.x);
  box.h = std::min(box.h, picture.y + picture.height - box.y);
  if (box.w <= 0 || box.h <= 0) return {};
  SDL_FillRect(surface, &box, SDL_MapRGB(surface->format, 24, 24, 48));
  const Uint32 ink = SDL_MapRGB(surface->format, 255, 255, 255);
  const SDL_Rect clip = box;
  SDL_SetClipRect(surface, &clip);
  for (std::size_t row = 0; row < glyphs.size(); ++row) {
    const int top = box.y + (kMargin + static_cast<int>(row) * machine::kGlyphRows) * scale;
    int left = box.x + kMargin * scale;
    for (const OsdGlyph& glyph : glyphs[row]) {
      for (int y = 0; y < machine::kGlyphRows; ++y) {
        // Both kinds with the leftmost pixel in the top bit.
        const unsigned bits = glyph.wide ? glyph.wide[y] : glyph.narrow[y];
        const unsigned top_bit = glyph.wide ? 0x8000 : 0x80;
        for (int x = 0; x < glyph.width(); ++x) {
          if ((bits & (top_bit >> x)) == 0) continue;
          SDL_Rect dot{left + x * scale, top + y * scale, scale, scale};
          SDL_FillRect(surface, &dot, ink);
        }
      }
      left += glyph.width() * scale;
    }
  }
  SDL_SetClipRect(surface, nullptr);
  return box;
}

}  // namespace drops::host
