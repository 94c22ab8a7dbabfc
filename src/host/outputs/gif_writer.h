// SPDX-License-Identifier: MIT
// GIF recordings through giflib: 640 x 400 (or doubled, 1280 x 800, each pixel a 2 x 2
// square), the frame's 24 colours (in a map of 32), the screen every 2 cs (see gif_timing.h), so
// that the delays add up to the recording's length. A frame equal to the one shown before lengthens
// that one's image; any other frame is an image of just the rectangle that changed (found in the
// rows the frames say changed), left in place over the ones before it. Each such image is coded
// both with all its pixels and with those that the picture under it already shows made transparent,
// in the fewest bits each needs, and the smaller is written. A change of the colours is a whole new
// picture, with its own colour map unless it has the first picture's colours. The file loops, as
// GIF animations usually do.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/outputs/atomic_file.h"
#include "host/outputs/gif_timing.h"
#include "host/outputs/video_recording.h"

struct GifFileType;

namespace drops::host {

struct GifColourMap;  // a giflib colour map, freed with its owner

struct GifRectangle {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const GifRectangle&) const = default;
};

// The smallest rectangle that holds every pixel in which `a` and `b` differ (width 0 when
// they are equal), looking only at `rows` (the others are known to be the same).
GifRectangle changed_rectangle(const std::vector<std::uint8_t>& a,
                               const std::vector<std::uint8_t>& b,
                               const machine::FrameRows& rows = machine::FrameRows{}.set());

// Where an encoder's bytes go: its file, through a buffer (giflib writes a few bytes at a
// time), or `trial` while it tries an image both ways.
struct GifSink {
  AtomicFile* file = nullptr;
  std::vector<std::uint8_t>* trial = nullptr;
  std::vector<std::uint8_t> buffer;

  // False when the file could not take them.
  bool put(const std::uint8_t* bytes, std::size_t count);
  bool flush();
};

// The same from what the display says of a frame right after another: the rectangle of the
// spans that differ in the rows that changed.
GifRectangle spans_rectangle(const machine::FrameChanges& changes);

// The same for a frame two on from `before`: only the spans that `first` (the frame between)
// and `second` (`after`'s) say changed can differ.
GifRectangle changed_rectangle_in_spans(const machine::Frame& before, const machine::Frame& after,
                                        const machine::FrameChanges& first,
                                        const machine::FrameChanges& second);

class GifEncoder : public VideoEncoder {
 public:
  // `doubled`: 1280 x 800, every image and its place twice the screen's.
  explicit GifEncoder(bool doubled = false);
  ~GifEncoder() override;
  GifEncoder(const GifEncoder&) = delete;
  GifEncoder& operator=(const GifEncoder&) = delete;

  bool open(const std::string& path, std::string& error) override;
  void add_frame(const machine::Frame& frame) override;
  void extend(std::uint64_t periods) override;
  bool finish(machine::Cycles end, std::string& error) override;

  std::uint64_t images_written() const { return images_; }

 private:
  // The slots that start in the next `periods` frame periods.
  std::uint64_t take_periods(std::uint64_t periods);
  // `frame` on the screen for `slots` more slots.
  void show(const machine::Frame& frame, std::uint64_t slots);
  // Writes the image of the frame shown now, for `pending_slots_`.
  void write_pending();
  // An image's pixels: `area`'s rows of frame indices, `stride` apart, and their colours.
  struct ImagePixels {
    GifRectangle area;
    const std::uint8_t* pixels;
    std::size_t stride;
    const std::array<machine::Rgb, machine::kFrameColours>* palette;
    const std::uint8_t* row(int row) const { return pixels + row * stride; }
  };
  // An image written before the screen descriptor is (a copy of its pixels).
  struct HeldImage {
    GifRectangle area;
    std::uint64_t delay_centiseconds = 0;
    std::array<machine::Rgb, machine::kFrameColours> palette{};
    std::vector<std::uint8_t> pixels;
  };
  // The first images are held, up to these, to choose the global map's order from them.
  static constexpr std::size_t kMostHeldImages = 64;
  static constexpr std::size_t kMostHeldBytes = 8 << 20;

  // `area` of the frame shown, for `delay_centiseconds`: written, or held.
  void write_or_hold(const GifRectangle& area, std::uint64_t delay_centiseconds);
  // The screen descriptor, then the images held.
  void start_with_held();
  void write_start();
  void write_image(const ImagePixels& image, std::uint64_t delay_centiseconds);
  void write_in_global_colours(const ImagePixels& image, std::uint64_t delay_centiseconds);
  // The image's control extension, descriptor and pixels (`area`'s rows of indices into the
  // global map, `transparent` one of them or -1), coded `bits` a pixel.
  void put_image(const GifRectangle& area, std::uint64_t delay_centiseconds,
                 const std::uint8_t* pixels, int bits, int transparent);
  // Puts an image's `height` lines of `width` pixels, `stride` apart (each twice, each
  // pixel twice, when doubled).
  bool put_lines(const std::uint8_t* first, std::size_t stride, int width, int height);
  void fail(int gif_error);

  int scale_;  // 1, or 2 when doubled
  AtomicFile file_;
  GifSink sink_{&file_, nullptr, {}};
  GifFileType* gif_ = nullptr;
  bool started_ = false;  // the screen descriptor is written
  std::uint64_t periods_ = 0;
  machine::Frame shown_;  // the frame of the image still to write (a whole copy)
  bool has_shown_ = false;
  machine::Frame latest_;      // the last frame given, when no slot showed it (a whole copy)
  bool latest_shown_ = false;  // the last frame given is shown_
  std::array<machine::Rgb, machine::kFrameColours> global_palette_{};
  // Each frame colour's entry in the global map, and the map's size.
  std::array<std::uint8_t, machine::kFrameColours> global_index_{};
  int global_map_colours_ = 0;
  // The global map's first 2^bits colours, by bits: what giflib codes an image with.
  std::array<std::unique_ptr<GifColourMap>, 9> code_maps_;
  std::vector<HeldImage> held_;
  std::size_t held_bytes_ = 0;
  std::vector<std::uint8_t> lines_;        // an image's pixels as the global map's indices
  std::vector<std::uint8_t> see_through_;  // the same, those shown already transparent
  std::vector<std::uint8_t> doubled_;      // a line with each pixel twice
  std::vector<std::uint8_t> plain_bytes_, see_through_bytes_;  // the two codings tried
  // The picture a viewer shows after the images written so far (frame indices), and whether
  // all of it shows the global map's colours.
  std::vector<std::uint8_t> on_screen_;
  bool on_screen_in_global_colours_ = false;
  GifRectangle pending_area_;
  std::uint64_t pending_slots_ = 0;
  std::uint64_t slots_written_ = 0;
  std::uint64_t images_ = 0;
  std::string failure_;  // the first giflib error
};

}  // namespace drops::host
