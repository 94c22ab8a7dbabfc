// SPDX-License-Identifier: MIT
#include "host/outputs/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include <fmt/format.h>

#include "host/terminal/shown_text.h"

namespace drops::host {

namespace {

using machine::kScreenHeight;
using machine::kScreenWidth;

constexpr int kMapColours = 32;  // the 24 of a frame, in a power of two
// A 16-bit field, in whole slots.
constexpr std::uint64_t kMostDelayCentiseconds =
    65'535 / kGifCentisecondsPerSlot * kGifCentisecondsPerSlot;
constexpr int kColourResolutionBits = 8;

int write_bytes(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* file = static_cast<AtomicFile*>(gif->UserData);
  return file->write({bytes, static_cast<std::size_t>(count)}) ? count : 0;
}

}  // namespace

struct GifColourMap {
  explicit GifColourMap(const std::array<machine::Rgb, machine::kFrameColours>& palette,
                        int size = kMapColours) {
    GifColorType colours[kMapColours] = {};
    for (std::size_t i = 0; i < palette.size() && i < static_cast<std::size_t>(size); ++i) {
      colours[i] = {palette[i].r, palette[i].g, palette[i].b};
    }
    map = GifMakeMapObject(size, colours);
    if (!map) throw std::bad_alloc();
  }
  ~GifColourMap() { GifFreeMapObject(map); }
  GifColourMap(const GifColourMap&) = delete;
  GifColourMap& operator=(const GifColourMap&) = delete;
  ColorMapObject* map;
};

GifRectangle changed_rectangle(const std::vector<std::uint8_t>& a,
                               const std::vector<std::uint8_t>& b, const machine::FrameRows& rows) {
  int top = kScreenHeight, bottom = -1, left = kScreenWidth, right = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
    if (!rows[y]) continue;
    const std::uint8_t* row_a = &a[y * kScreenWidth];
    const std::uint8_t* row_b = &b[y * kScreenWidth];
    if (std::memcmp(row_a, row_b, kScreenWidth) == 0) continue;  // most rows: one fast compare
    top = std::min(top, y);
    bottom = y;
    left = std::min(left, machine::first_difference(row_a, row_b, left));
    right = std::max(right, machine::last_difference(row_a, row_b, right));
  }
  if (bottom < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

GifEncoder::GifEncoder(bool doubled) : scale_(doubled ? 2 : 1) {}

GifEncoder::~GifEncoder() {
  if (gif_) EGifCloseFile(gif_, nullptr);
}

bool GifEncoder::open(const std::string& path, std::string& error) {
  if (!file_.open(path, error)) return false;
  int gif_error = 0;
  gif_ = EGifOpen(&file_, &write_bytes, &gif_error);
  if (!gif_) {
    file_.abandon();
    if (gif_error == E_GIF_ERR_NOT_ENOUGH_MEM) throw std::bad_alloc();
    error = fmt::format("{}: {}", shown_text(path), GifErrorString(gif_error));
    file_.abandon();
    return false;
  }
  EGifSetGifVersion(gif_, /*gif89=*/true);
  return true;
}

void GifEncoder::fail(int gif_error) {
  // Memory that runs out ends the run, as it does anywhere else.
  if (gif_error == E_GIF_ERR_NOT_ENOUGH_MEM) throw std::bad_alloc();
  if (failure_.empty()) {
    const char* text = GifErrorString(gif_error);
    failure_ = text ? text : "GIF error";
  }
}

std::uint64_t GifEncoder::take_periods(std::uint64_t periods) {
  const std::uint64_t before = gif_slots_before_period(periods_);
  periods_ += periods;
  return gif_slots_before_period(periods_) - before;
}

void GifEncoder::add_frame(const machine::Frame& frame) {
  const std::uint64_t slots = take_periods(1);
  latest_shown_ = slots > 0;
  if (latest_shown_) {
    show(frame, slots);
  } else {
    // No slot starts while it is shown, unless it lasts longer.
    machine::copy_changed_rows(frame, latest_);
  }
}

void GifEncoder::extend(std::uint64_t periods) {
  const std::uint64_t slots = take_periods(periods);
  if (slots == 0) return;
  if (latest_shown_) {
    pending_slots_ += slots;
  } else {
    show(latest_, slots);
    latest_shown_ = true;
  }
}

void GifEncoder::show(const machine::Frame& frame, std::uint64_t slots) {
  if (!has_shown_) {
    machine::copy_changed_rows(frame, shown_);
    has_shown_ = true;
    pending_area_ = {0, 0, kScreenWidth, kScreenHeight};
    pending_slots_ = slots;
    return;
  }
  const bool same_colours = frame.palette == shown_.palette;
  const GifRectangle area = same_colours
                                ? changed_rectangle(shown_.pixels, frame.pixels,
                                                    frame.rows_changed_since(shown_.changes.stamp))
                                : GifRectangle{0, 0, kScreenWidth, kScreenHeight};
  if (area.width == 0) {
    shown_.changes = frame.changes;  // the same picture
    pending_slots_ += slots;
    return;
  }
  write_pending();
  machine::copy_changed_rows(frame, shown_);
  pending_area_ = area;
  pending_slots_ = slots;
}

void GifEncoder::write_start() {
  started_ = true;
  global_palette_ = shown_.palette;
  // The global colour map holds each colour once, those of the first picture first, the
  // most used first, the rest after them: an image that uses only the first 2^n entries is
  // coded n bits a pixel (at least 2), as small as a map of just those colours would make
  // it, while the one global map serves every image.
  std::array<std::uint64_t, machine::kFrameColours> used{};
  for (const std::uint8_t pixel : shown_.pixels) ++used[pixel];
  std::array<std::uint8_t, machine::kFrameColours> order{};
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint8_t>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint8_t a, std::uint8_t b) { return used[a] > used[b]; });
  std::array<machine::Rgb, machine::kFrameColours> colours{};
  int distinct = 0;
  for (const std::uint8_t index : order) {
    const machine::Rgb colour = global_palette_[index];
    int at = 0;
    while (at < distinct && !(colours[at] == colour)) ++at;
    if (at == distinct) colours[distinct++] = colour;
    global_index_[index] = static_cast<std::uint8_t>(at);
  }
  global_map_colours_ = std::bit_ceil(static_cast<unsigned>(std::max(distinct, 2)));
  for (int bits = 1; bits <= 8; ++bits) {
    if ((1 << bits) <= global_map_colours_)
      code_maps_[bits] = std::make_unique<GifColourMap>(colours, 1 << bits);
  }
  const GifColourMap global(colours, global_map_colours_);
  if (EGifPutScreenDesc(gif_, kScreenWidth * scale_, kScreenHeight * scale_, kColourResolutionBits,
                        0, global.map) == GIF_ERROR) {
    fail(gif_->Error);
    return;
  }
  // NETSCAPE2.0: loop for ever.
  const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  const GifByteType loop[] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, sizeof application, application) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, sizeof loop, loop) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
    fail(gif_->Error);
  }
}

void GifEncoder::write_image(const GifRectangle& area, std::uint64_t delay_centiseconds) {
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = static_cast<int>(delay_centiseconds);
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_ERROR) {
    fail(gif_->Error);
    return;
  }
  const bool own_colours = shown_.palette != global_palette_;
  if (own_colours) {
    // Colours of their own: the frame's map as it stands, its indices as they are.
    const GifColourMap local(shown_.palette);
    if (EGifPutImageDesc(gif_, area.left * scale_, area.top * scale_, area.width * scale_,
                         area.height * scale_, false, local.map) == GIF_ERROR) {
      fail(gif_->Error);
      return;
    }
    if (put_lines(&shown_.pixels[area.top * kScreenWidth + area.left], kScreenWidth, area.width,
                  area.height)) {
      ++images_;
    }
    return;
  }
  // The global map's indices, and the fewest bits that code every one of them.
  lines_.resize(static_cast<std::size_t>(area.width) * area.height);
  int highest = 0;
  GifPixelType* out = lines_.data();
  for (int y = area.top; y < area.top + area.height; ++y) {
    const std::uint8_t* in = &shown_.pixels[y * kScreenWidth + area.left];
    for (int x = 0; x < area.width; ++x) {
      *out = global_index_[in[x]];
      highest = std::max<int>(highest, *out++);
    }
  }
  int bits = 2;
  while ((1 << bits) <= highest) ++bits;
  // giflib codes an image with as many bits as the global map has; the screen descriptor is
  // written, so for this image it is shown a map of the first 2^bits colours, then given
  // its own back.
  ColorMapObject* const global = gif_->SColorMap;
  if ((1 << bits) < global_map_colours_) gif_->SColorMap = code_maps_[bits]->map;
  const int described = EGifPutImageDesc(gif_, area.left * scale_, area.top * scale_,
                                         area.width * scale_, area.height * scale_, false, nullptr);
  gif_->SColorMap = global;
  if (described == GIF_ERROR) {
    fail(gif_->Error);
    return;
  }
  if (put_lines(lines_.data(), static_cast<std::size_t>(area.width), area.width, area.height)) {
    ++images_;
  }
}

bool GifEncoder::put_lines(const std::uint8_t* first, std::size_t stride, int width, int height) {
  if (scale_ == 2) doubled_.resize(2 * static_cast<std::size_t>(width));
  for (int row = 0; row < height; ++row) {
    // giflib takes the line as writable, but only reads it.
    auto* line = const_cast<GifPixelType*>(first + row * stride);
    int count = width;
    if (scale_ == 2) {
      for (int x = 0; x < width; ++x) doubled_[2 * x] = doubled_[2 * x + 1] = line[x];
      line = doubled_.data();
      count = 2 * width;
    }
    for (int copy = 0; copy < scale_; ++copy) {
      if (EGifPutLine(gif_, line, count) == GIF_ERROR) {
        fail(gif_->Error);
        return false;
      }
    }
  }
  return true;
}

void GifEncoder::write_pending() {
  if (!has_shown_ || pending_slots_ == 0 || !failure_.empty()) return;
  if (!started_) write_start();
  std::uint64_t delay = pending_slots_ * kGifCentisecondsPerSlot;
  slots_written_ += pending_slots_;
  pending_slots_ = 0;
  // A delay longer than the field holds goes on in images of one unchanged pixel.
  GifRectangle area = pending_area_;
  do {
    const std::uint64_t part = std::min(delay, kMostDelayCentiseconds);
    write_image(area, part);
    delay -= part;
    area = {0, 0, 1, 1};
  } while (delay > 0 && failure_.empty());
}

bool GifEncoder::finish(machine::Cycles end, std::string& error) {
  // The last image lasts until the end: the slots that start before it, at least one.
  const std::uint64_t slots = std::max<std::uint64_t>(1, gif_slots_before(end));
  const std::uint64_t given = slots_written_ + pending_slots_;
  if (given < slots) pending_slots_ += slots - given;
  if (given > slots) pending_slots_ -= std::min(given - slots, pending_slots_ - 1);
  write_pending();
  int gif_error = 0;
  const int closed = EGifCloseFile(gif_, &gif_error);
  gif_ = nullptr;
  if (closed == GIF_ERROR) fail(gif_error);
  return file_.commit_unless(failure_, error);
}

}  // namespace drops::host
