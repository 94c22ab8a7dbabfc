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
constexpr std::uint8_t kShownAlready = 0xFF;  // a pixel to make transparent

int write_bytes(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* sink = static_cast<GifSink*>(gif->UserData);
  return sink->put(bytes, static_cast<std::size_t>(count)) ? count : 0;
}

constexpr std::size_t kBufferBytes = 4 << 10;

// The fewest bits that code indices up to `highest` (giflib's least is 2).
int bits_for(int highest) {
  int bits = 2;
  while ((1 << bits) <= highest) ++bits;
  return bits;
}

}  // namespace

bool GifSink::put(const std::uint8_t* bytes, std::size_t count) {
  std::vector<std::uint8_t>& into = trial ? *trial : buffer;
  into.insert(into.end(), bytes, bytes + count);
  return trial || buffer.size() < kBufferBytes || flush();
}

bool GifSink::flush() {
  const bool written = file->write({buffer.data(), buffer.size()});
  buffer.clear();
  return written;
}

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

GifRectangle spans_rectangle(const machine::FrameChanges& changes) {
  int top = kScreenHeight, bottom = -1, left = kScreenWidth, right = 0;
  machine::for_each_row(changes.rows, [&](int y) {
    top = std::min(top, y);
    bottom = y;
    left = std::min<int>(left, changes.columns[y].first);
    right = std::max<int>(right, changes.columns[y].end);
  });
  if (bottom < 0 || right <= left) return {};
  return {left, top, right - left, bottom - top + 1};
}

GifRectangle changed_rectangle_in_spans(const machine::Frame& before, const machine::Frame& after,
                                        const machine::FrameChanges& first,
                                        const machine::FrameChanges& second) {
  int top = kScreenHeight, bottom = -1, left = kScreenWidth, right = -1;
  machine::for_each_row(first.rows | second.rows, [&](int y) {
    int from = kScreenWidth, to = 0;  // the spans' union, to + 1 past it
    for (const machine::FrameChanges* changes : {&first, &second}) {
      if (!changes->rows[y]) continue;
      from = std::min<int>(from, changes->columns[y].first);
      to = std::max<int>(to, changes->columns[y].end);
    }
    if (to <= from) return;
    const std::uint8_t* a = before.row(y) + from;
    const std::uint8_t* b = after.row(y) + from;
    const int first_x = machine::first_difference(a, b, to - from);
    if (first_x == to - from) return;
    top = std::min(top, y);
    bottom = y;
    left = std::min(left, from + first_x);
    right = std::max(right, from + machine::last_difference(a, b, first_x, to - from));
  });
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
  gif_ = EGifOpen(&sink_, &write_bytes, &gif_error);
  if (!gif_) {
    file_.abandon();
    if (gif_error == E_GIF_ERR_NOT_ENOUGH_MEM) throw std::bad_alloc();
    error = fmt::format("{}: {}", shown_text(path), GifErrorString(gif_error));
    file_.abandon();
    return false;
  }
  EGifSetGifVersion(gif_, /*gif89=*/true);
  // What the images need, at the start rather than while the run ends.
  constexpr std::size_t kScreenPixels = std::size_t{kScreenWidth} * kScreenHeight;
  on_screen_.resize(kScreenPixels);
  lines_.reserve(kScreenPixels);
  see_through_.reserve(kScreenPixels);
  sink_.buffer.reserve(kBufferBytes + 256);  // giflib writes at most 256 bytes at a time
  doubled_.reserve(2 * std::size_t{kScreenWidth});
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
  if (latest_shown_) show(frame, slots);
  // The last frame given: shown later if no slot starts while it is shown, unless it
  // lasts longer; and what changed in it, for the frame after it.
  machine::copy_changed_rows(frame, latest_);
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
  GifRectangle area{0, 0, kScreenWidth, kScreenHeight};
  // The frame before this one, when it is the display's next after the one shown (no slot
  // showed it).
  const bool after_one_unshown =
      frame.follows(shown_.changes.stamp) &&
      shown_.changes.stamp.number + 2 == frame.changes.stamp.number &&
      latest_.changes.stamp ==
          machine::FrameStamp{frame.changes.stamp.display, frame.changes.stamp.number - 1};
  if (same_colours && frame.follows(shown_.changes.stamp) &&
      shown_.changes.stamp.number + 1 == frame.changes.stamp.number) {
    // The display's next frame: it says where each row differs.
    area = spans_rectangle(frame.changes);
  } else if (same_colours && after_one_unshown) {
    // Two frames on: only the spans either of them changed can differ.
    area = changed_rectangle_in_spans(shown_, frame, latest_.changes, frame.changes);
  } else if (same_colours) {
    area = changed_rectangle(shown_.pixels, frame.pixels,
                             frame.rows_changed_since(shown_.changes.stamp));
  }
  if (area.width == 0) {
    shown_.changes.stamp = frame.changes.stamp;  // the same picture (only its stamp is read)
    pending_slots_ += slots;
    return;
  }
  write_pending();
  if (after_one_unshown) machine::copy_changed_rows(latest_, shown_);  // span by span
  machine::copy_changed_rows(frame, shown_);
  pending_area_ = area;
  pending_slots_ = slots;
}

void GifEncoder::write_start() {
  started_ = true;
  global_palette_ = held_.front().palette;  // the first picture's
  // The global colour map holds each colour once, those that the most images held so far
  // use first (then those the most pixels use): an image that uses only the first 2^n
  // entries is coded n bits a pixel (at least 2), as small as a map of just those colours
  // would make it, while the one global map serves every image.
  std::array<machine::Rgb, machine::kFrameColours> colours{};
  std::array<int, machine::kFrameColours> colour_of{};  // each frame index's entry in `colours`
  int distinct = 0;
  for (std::size_t index = 0; index < colour_of.size(); ++index) {
    int at = 0;
    while (at < distinct && !(colours[at] == global_palette_[index])) ++at;
    if (at == distinct) colours[distinct++] = global_palette_[index];
    colour_of[index] = at;
  }
  std::array<std::uint64_t, machine::kFrameColours> images_using{}, pixels_using{};
  for (const HeldImage& image : held_) {
    if (image.palette != global_palette_) continue;
    std::array<std::uint64_t, machine::kFrameColours> pixels{};
    for (const std::uint8_t pixel : image.pixels) ++pixels[pixel];
    std::array<bool, machine::kFrameColours> uses{};
    for (std::size_t index = 0; index < pixels.size(); ++index) {
      pixels_using[colour_of[index]] += pixels[index];
      uses[colour_of[index]] = uses[colour_of[index]] || pixels[index] > 0;
    }
    for (int colour = 0; colour < distinct; ++colour) images_using[colour] += uses[colour];
  }
  std::array<int, machine::kFrameColours> order{};
  for (int colour = 0; colour < distinct; ++colour) order[colour] = colour;
  std::stable_sort(order.begin(), order.begin() + distinct, [&](int a, int b) {
    if (images_using[a] != images_using[b]) return images_using[a] > images_using[b];
    return pixels_using[a] > pixels_using[b];
  });
  std::array<machine::Rgb, machine::kFrameColours> map{};
  std::array<std::uint8_t, machine::kFrameColours> entry_of{};  // each colour's entry in `map`
  for (int at = 0; at < distinct; ++at) {
    map[at] = colours[order[at]];
    entry_of[order[at]] = static_cast<std::uint8_t>(at);
  }
  for (std::size_t index = 0; index < colour_of.size(); ++index) {
    global_index_[index] = entry_of[colour_of[index]];
  }
  global_map_colours_ = std::bit_ceil(static_cast<unsigned>(std::max(distinct, 2)));
  for (int bits = 1; bits <= 8; ++bits) {
    if ((1 << bits) <= global_map_colours_)
      code_maps_[bits] = std::make_unique<GifColourMap>(map, 1 << bits);
  }
  const GifColourMap global(map, global_map_colours_);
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

void GifEncoder::start_with_held() {
  write_start();
  for (const HeldImage& image : held_) {
    if (!failure_.empty()) break;
    write_image({image.area, image.pixels.data(), static_cast<std::size_t>(image.area.width),
                 &image.palette},
                image.delay_centiseconds);
  }
  held_.clear();
  held_.shrink_to_fit();
}

void GifEncoder::write_or_hold(const GifRectangle& area, std::uint64_t delay_centiseconds) {
  const std::size_t from = static_cast<std::size_t>(area.top) * kScreenWidth + area.left;
  if (started_) {
    write_image({area, &shown_.pixels[from], kScreenWidth, &shown_.palette}, delay_centiseconds);
    return;
  }
  // The first images wait, so that the global map can put first the colours they use.
  HeldImage& image = held_.emplace_back();
  image.area = area;
  image.delay_centiseconds = delay_centiseconds;
  image.palette = shown_.palette;
  image.pixels.resize(static_cast<std::size_t>(area.width) * area.height);
  for (int row = 0; row < area.height; ++row) {
    std::memcpy(&image.pixels[static_cast<std::size_t>(row) * area.width],
                &shown_.pixels[from + static_cast<std::size_t>(row) * kScreenWidth], area.width);
  }
  held_bytes_ += image.pixels.size();
  if (held_.size() >= kMostHeldImages || held_bytes_ >= kMostHeldBytes) start_with_held();
}

void GifEncoder::write_image(const ImagePixels& image, std::uint64_t delay_centiseconds) {
  const GifRectangle& area = image.area;
  const bool own_colours = *image.palette != global_palette_;
  if (own_colours) {
    // Colours of their own: the frame's map as it stands, its indices as they are.
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = static_cast<int>(delay_centiseconds);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_ERROR) {
      fail(gif_->Error);
      return;
    }
    const GifColourMap local(*image.palette);
    if (EGifPutImageDesc(gif_, area.left * scale_, area.top * scale_, area.width * scale_,
                         area.height * scale_, false, local.map) == GIF_ERROR) {
      fail(gif_->Error);
      return;
    }
    if (!put_lines(image.pixels, image.stride, area.width, area.height)) return;
    on_screen_in_global_colours_ = false;
  } else {
    write_in_global_colours(image, delay_centiseconds);
    if (!failure_.empty()) return;
  }
  for (int row = 0; row < area.height; ++row) {
    const std::size_t at = static_cast<std::size_t>(area.top + row) * kScreenWidth + area.left;
    std::memcpy(&on_screen_[at], image.row(row), area.width);
  }
  if (area.width == kScreenWidth && area.height == kScreenHeight) {
    on_screen_in_global_colours_ = !own_colours;
  }
  ++images_;
}

void GifEncoder::write_in_global_colours(const ImagePixels& image,
                                         std::uint64_t delay_centiseconds) {
  const GifRectangle& area = image.area;
  // The global map's indices, and how many pixels the viewer shows already (when all it
  // shows is in the global map's colours).
  const std::size_t count = static_cast<std::size_t>(area.width) * area.height;
  lines_.resize(count);
  const bool under_known = on_screen_in_global_colours_;
  std::size_t unchanged = 0;
  // Locals, which the bytes written cannot alias.
  const std::array<std::uint8_t, machine::kFrameColours> entry = global_index_;
  const int width = area.width;
  for (int row = 0; row < area.height; ++row) {
    const std::uint8_t* in = image.row(row);
    std::uint8_t* out = &lines_[static_cast<std::size_t>(row) * width];
    // Eight pixels to a word, stored at once (the little-endian low byte first).
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      std::uint64_t word = 0;
      for (int i = 7; i >= 0; --i) word = word << 8 | entry[in[x + i]];
      std::memcpy(out + x, &word, sizeof word);
    }
    for (; x < width; ++x) out[x] = entry[in[x]];
    if (!under_known) continue;
    // Pixels the viewer shows already, eight at a time: the bytes of a word that are equal.
    const std::uint8_t* under = &on_screen_[(area.top + row) * kScreenWidth + area.left];
    x = 0;
    for (; x + 8 <= width; x += 8) {
      std::uint64_t a, b;
      std::memcpy(&a, in + x, sizeof a);
      std::memcpy(&b, under + x, sizeof b);
      std::uint64_t differ = a ^ b;  // a byte's low bit set where the bytes differ
      differ |= differ >> 4;
      differ |= differ >> 2;
      differ |= differ >> 1;
      // The low bits summed into the top byte by one multiply (no popcount instruction in
      // every build).
      constexpr std::uint64_t kLowBits = 0x0101010101010101u;
      unchanged += 8 - (((differ & kLowBits) * kLowBits) >> 56);
    }
    for (; x < width; ++x) unchanged += in[x] == under[x];
  }
  const int highest = *std::max_element(lines_.begin(), lines_.end());
  // Transparency pays where most of the rectangle is shown already (a change scattered
  // over a still picture); elsewhere the plain image is as small or smaller.
  if (!under_known || unchanged * 10 < count * 7) {
    put_image(area, delay_centiseconds, lines_.data(), bits_for(highest), -1);
    return;
  }
  // The same with each pixel shown already as an index no other pixel uses.
  see_through_.resize(count);
  std::uint32_t used_by_changes = 0;
  std::size_t at = 0;
  for (int row = 0; row < area.height; ++row) {
    const std::uint8_t* in = image.row(row);
    const std::uint8_t* under = &on_screen_[(area.top + row) * kScreenWidth + area.left];
    for (int x = 0; x < area.width; ++x, ++at) {
      const bool shown = in[x] == under[x];
      see_through_[at] = shown ? kShownAlready : lines_[at];
      used_by_changes |= shown ? 0 : std::uint32_t{1} << lines_[at];
    }
  }
  const int transparent = std::countr_one(used_by_changes);  // the first entry not used
  // An image's codes grow with the changes of colour along its pixels. The transparent
  // coding that changes colour no more often than the plain one, in no more bits, is as
  // small or smaller: it is written. One that changes colour a little more often is coded
  // both ways and the smaller written; one that changes much more often never pays.
  std::size_t plain_changes = 0, see_through_changes = 0;
  for (std::size_t i = 1; i < count; ++i) {
    plain_changes += lines_[i] != lines_[i - 1];
    see_through_changes += see_through_[i] != see_through_[i - 1];
  }
  if (transparent >= global_map_colours_ || see_through_changes * 10 > plain_changes * 11) {
    put_image(area, delay_centiseconds, lines_.data(), bits_for(highest), -1);
    return;
  }
  for (std::uint8_t& index : see_through_) {
    if (index == kShownAlready) index = static_cast<std::uint8_t>(transparent);
  }
  const int highest_seen =
      std::max(transparent, used_by_changes == 0 ? 0 : 31 - std::countl_zero(used_by_changes));
  if (see_through_changes <= plain_changes && bits_for(highest_seen) <= bits_for(highest)) {
    put_image(area, delay_centiseconds, see_through_.data(), bits_for(highest_seen), transparent);
    return;
  }
  plain_bytes_.clear();
  see_through_bytes_.clear();
  sink_.trial = &plain_bytes_;
  put_image(area, delay_centiseconds, lines_.data(), bits_for(highest), -1);
  sink_.trial = &see_through_bytes_;
  if (failure_.empty()) {
    put_image(area, delay_centiseconds, see_through_.data(), bits_for(highest_seen), transparent);
  }
  sink_.trial = nullptr;
  if (!failure_.empty()) return;
  const std::vector<std::uint8_t>& smaller =
      see_through_bytes_.size() < plain_bytes_.size() ? see_through_bytes_ : plain_bytes_;
  if (!sink_.put(smaller.data(), smaller.size())) fail(E_GIF_ERR_WRITE_FAILED);
}

void GifEncoder::put_image(const GifRectangle& area, std::uint64_t delay_centiseconds,
                           const std::uint8_t* pixels, int bits, int transparent) {
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;  // each image stays under the next
  control.UserInputFlag = false;
  control.DelayTime = static_cast<int>(delay_centiseconds);
  control.TransparentColor = transparent < 0 ? NO_TRANSPARENT_COLOR : transparent;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_ERROR) {
    fail(gif_->Error);
    return;
  }
  // giflib codes an image with as many bits as the global map has; the screen descriptor is
  // written, so for this image it is shown a map of the first 2^bits colours, then given
  // its own back.
  // giflib drops, without freeing it, its copy of the image before's own colour map when an
  // image has none.
  if (gif_->Image.ColorMap) {
    GifFreeMapObject(gif_->Image.ColorMap);
    gif_->Image.ColorMap = nullptr;
  }
  ColorMapObject* const global = gif_->SColorMap;
  if ((1 << bits) < global_map_colours_) gif_->SColorMap = code_maps_[bits]->map;
  const int described = EGifPutImageDesc(gif_, area.left * scale_, area.top * scale_,
                                         area.width * scale_, area.height * scale_, false, nullptr);
  gif_->SColorMap = global;
  if (described == GIF_ERROR) {
    fail(gif_->Error);
    return;
  }
  put_lines(pixels, static_cast<std::size_t>(area.width), area.width, area.height);
}

bool GifEncoder::put_lines(const std::uint8_t* first, std::size_t stride, int width, int height) {
  // giflib takes the lines as writable, but only reads them.
  if (scale_ == 1 && stride == static_cast<std::size_t>(width)) {
    // All the rows in one call: giflib takes any run of the image's pixels.
    if (EGifPutLine(gif_, const_cast<GifPixelType*>(first), width * height) == GIF_ERROR) {
      fail(gif_->Error);
      return false;
    }
    return true;
  }
  if (scale_ == 2) doubled_.resize(2 * static_cast<std::size_t>(width));
  for (int row = 0; row < height; ++row) {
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
  std::uint64_t delay = pending_slots_ * kGifCentisecondsPerSlot;
  slots_written_ += pending_slots_;
  pending_slots_ = 0;
  // A delay longer than the field holds goes on in images of one unchanged pixel.
  GifRectangle area = pending_area_;
  do {
    const std::uint64_t part = std::min(delay, kMostDelayCentiseconds);
    write_or_hold(area, part);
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
  if (!started_ && !held_.empty() && failure_.empty()) start_with_held();
  int gif_error = 0;
  const int closed = EGifCloseFile(gif_, &gif_error);
  gif_ = nullptr;
  if (closed == GIF_ERROR) fail(gif_error);
  if (!sink_.flush()) fail(E_GIF_ERR_WRITE_FAILED);
  return file_.commit_unless(failure_, error);
}

}  // namespace drops::host
