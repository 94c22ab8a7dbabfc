// SPDX-License-Identifier: MIT
// Reads a GIF animation back for tests: its images, their delays, and the picture shown
// at any time, replayed as a viewer does (each image drawn over the ones before it).
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine/frame.h"

namespace drops::host::testing {

struct GifImage {
  int left = 0, top = 0, width = 0, height = 0;
  int delay_centiseconds = 0;
  int disposal = 0;
  bool local_colours = false;
  std::vector<machine::Rgb> pixels;  // width x height, through the image's colour map
};

struct GifMovie {
  int width = 0, height = 0;
  std::vector<GifImage> images;
  bool loops = false;  // has the NETSCAPE2.0 extension

  std::int64_t length_centiseconds() const {
    std::int64_t total = 0;
    for (const GifImage& image : images) total += image.delay_centiseconds;
    return total;
  }

  // The picture shown at `centiseconds` after the start.
  std::vector<machine::Rgb> picture_at(std::int64_t centiseconds) const {
    std::vector<machine::Rgb> canvas(static_cast<std::size_t>(width) * height);
    std::int64_t start = 0;
    for (const GifImage& image : images) {
      if (start > centiseconds) break;
      for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
          canvas[(image.top + y) * width + image.left + x] = image.pixels[y * image.width + x];
        }
      }
      start += image.delay_centiseconds;
    }
    return canvas;
  }
};

// False with `error` when `path` is no readable GIF.
inline bool read_gif(const std::string& path, GifMovie& movie, std::string& error) {
  int code = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
  if (!gif) {
    error = GifErrorString(code);
    return false;
  }
  if (DGifSlurp(gif) == GIF_ERROR) {
    error = GifErrorString(gif->Error);
    DGifCloseFile(gif, &code);
    return false;
  }
  movie = {};
  movie.width = gif->SWidth;
  movie.height = gif->SHeight;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& saved = gif->SavedImages[i];
    for (int e = 0; e < saved.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = saved.ExtensionBlocks[e];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::string(reinterpret_cast<const char*>(block.Bytes), 11) == "NETSCAPE2.0") {
        movie.loops = true;
      }
    }
    GifImage image;
    image.left = saved.ImageDesc.Left;
    image.top = saved.ImageDesc.Top;
    image.width = saved.ImageDesc.Width;
    image.height = saved.ImageDesc.Height;
    GraphicsControlBlock control{};
    if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
      image.delay_centiseconds = control.DelayTime;
      image.disposal = control.DisposalMode;
    }
    const ColorMapObject* map =
        saved.ImageDesc.ColorMap ? saved.ImageDesc.ColorMap : gif->SColorMap;
    image.local_colours = saved.ImageDesc.ColorMap != nullptr;
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    image.pixels.resize(count);
    for (std::size_t p = 0; p < count; ++p) {
      const GifColorType colour = map->Colors[saved.RasterBits[p]];
      image.pixels[p] = {colour.Red, colour.Green, colour.Blue};
    }
    movie.images.push_back(std::move(image));
  }
  DGifCloseFile(gif, &code);
  return true;
}

}  // namespace drops::host::testing
