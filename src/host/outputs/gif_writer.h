// SPDX-License-Identifier: MIT
// GIF recordings through giflib: 640 x 400 (or doubled, 1280 x 800, each pixel a 2 x 2
// square), the frame's 24 colours (in a map of 32), the
// screen every 2 cs (see gif_timing.h), so that the delays add up to the recording's length.
// A frame equal to the one shown before lengthens that one's image; any other frame is an
// image of just the rectangle that changed (found in the rows the frames say changed), left in
// place over the ones before it. A change of the colours is a whole new picture, with its own
// colour map unless it has the first picture's colours. The file loops, as GIF animations usually
// do.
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
  void write_start();
  void write_image(const GifRectangle& area, std::uint64_t delay_centiseconds);
  // Puts an image's `height` lines of `width` pixels, `stride` apart (each twice, each
  // pixel twice, when doubled).
  bool put_lines(const std::uint8_t* first, std::size_t stride, int width, int height);
  void fail(int gif_error);

  int scale_;  // 1, or 2 when doubled
  AtomicFile file_;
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
  std::vector<std::uint8_t> lines_;    // an image's pixels as the global map's indices
  std::vector<std::uint8_t> doubled_;  // a line with each pixel twice
  GifRectangle pending_area_;
  std::uint64_t pending_slots_ = 0;
  std::uint64_t slots_written_ = 0;
  std::uint64_t images_ = 0;
  std::string failure_;  // the first giflib error
};

}  // namespace drops::host
