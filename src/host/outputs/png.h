// SPDX-License-Identifier: MIT
// PNG files of indexed pictures, written whole or not at all.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "machine/frame.h"

namespace drops::host {

class AtomicFile;

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;   // width x height colour indices, row by row
  std::vector<machine::Rgb> palette;  // at most 256 entries
};

// Writes `image` as an 8-bit paletted PNG at `path` (through a temporary beside it, then a
// rename). On failure returns false and says why in `error`; nothing is left at `path`.
bool write_png(const std::string& path, const IndexedImage& image, std::string& error);
// The same into `file`, opened for `path`, which the caller commits when it chooses. On
// failure returns false with `error`, and the file is abandoned.
bool write_png_uncommitted(AtomicFile& file, const std::string& path, const IndexedImage& image,
                           std::string& error);

// Reads a PNG as RGB triples (for comparisons in tests). False with `error` on failure.
bool read_png_rgb(const std::string& path, int& width, int& height,
                  std::vector<machine::Rgb>& pixels, std::string& error);

// The frame as a 640 x 400 indexed image with the frame's colours.
IndexedImage frame_image(const machine::Frame& frame);

}  // namespace drops::host
