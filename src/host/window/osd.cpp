// SPDX-License-Identifier: MIT
#include "host/window/osd.h"

#include <algorithm>

#include "machine/font.h"
#include "machine/graphics_bios.h"

namespace drops::host {

namespace {

using namespace std::chrono_literals;

constexpr auto kMessageTime = 2500ms;
constexpr int kGlyphWidth = 8;
constexpr int kMargin = 4;  // picture pixels around the text and from the picture's corner

}  // namespace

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
  std::size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  SDL_Rect box{picture.x + kMargin * scale, picture.y + kMargin * scale,
               (static_cast<int>(longest) * kGlyphWidth + 2 * kMargin) * scale,
               (static_cast<int>(lines.size()) * machine::kGlyphRows + 2 * kMargin) * scale};
  // Kept inside the picture.
  box.w = std::min(box.w, picture.x + picture.width - box.x);
  box.h = std::min(box.h, picture.y + picture.height - box.y);
  if (box.w <= 0 || box.h <= 0) return {};
  SDL_FillRect(surface, &box, SDL_MapRGB(surface->format, 24, 24, 48));
  const Uint32 ink = SDL_MapRGB(surface->format, 255, 255, 255);
  const SDL_Rect clip = box;
  SDL_SetClipRect(surface, &clip);
  for (std::size_t row = 0; row < lines.size(); ++row) {
    const std::string& line = lines[row];
    for (std::size_t column = 0; column < line.size(); ++column) {
      const std::uint8_t* glyph = machine::ank_glyph(static_cast<std::uint8_t>(line[column]));
      const int left = box.x + (kMargin + static_cast<int>(column) * kGlyphWidth) * scale;
      const int top = box.y + (kMargin + static_cast<int>(row) * machine::kGlyphRows) * scale;
      for (int y = 0; y < machine::kGlyphRows; ++y) {
        for (int x = 0; x < kGlyphWidth; ++x) {
          if ((glyph[y] & (0x80 >> x)) == 0) continue;
          SDL_Rect dot{left + x * scale, top + y * scale, scale, scale};
          SDL_FillRect(surface, &dot, ink);
        }
      }
    }
  }
  SDL_SetClipRect(surface, nullptr);
  return box;
}

}  // namespace drops::host
