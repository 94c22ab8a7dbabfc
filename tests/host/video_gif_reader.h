// SPDX-License-Identifier: MIT
// Reads a GIF animation back for tests: its images, their delays, and the picture shown
// at any time, replayed as a viewer does (each image drawn over what the one before left
// by its disposal, its transparent pixels showing what is under them).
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
  int transparent = -1;  // the index of the transparent pixels, or -1
  bool local_colours = false;
  std::vector<machine::Rgb> pixels;  // width x height, through the image's colour map
  std::vector<bool> opaque;          // width x height: false where transparent
};

struct GifMovie {
  int width = 0, height = 0;
  machine::Rgb background;  // the global map's background colour
  std::vector<GifImage> images;
  bool loops = false;  // has the NETSCAPE2.0 extension

  std::int64_t length_centiseconds() const {
    std::int64_t total = 0;
    for (const GifImage& image : images) total += image.delay_centiseconds;
    return total;
  }

  // The picture shown at `centiseconds` after the start.
  std::vector<machine::Rgb> picture_at(std::int64_t centiseconds) const;
};

// The movie played from its start, a picture at a time, as a viewer shows it.
class GifPlayback {
 public:
  explicit GifPlayback(const GifMovie& movie)
      : movie_(movie),
        canvas_(static_cast<std::size_t>(movie.width) * movie.height, movie.background) {}

  // The picture shown at `centiseconds` after the start, no earlier than the last asked for.
  const std::vector<machine::Rgb>& at(std::int64_t centiseconds) {
    for (; next_ < movie_.images.size() && start_ <= centiseconds; ++next_) {
      const GifImage& image = movie_.images[next_];
      if (last_) dispose(*last_);
      if (image.disposal == DISPOSE_PREVIOUS) before_ = canvas_;
      for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
          const std::size_t at = static_cast<std::size_t>(y) * image.width + x;
          if (image.opaque[at]) {
            canvas_[(image.top + y) * movie_.width + image.left + x] = image.pixels[at];
          }
        }
      }
      start_ += image.delay_centiseconds;
      last_ = &image;
    }
    return canvas_;
  }

 private:
  void dispose(const GifImage& image) {
    if (image.disposal == DISPOSE_BACKGROUND) {
      for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
          canvas_[(image.top + y) * movie_.width + image.left + x] = movie_.background;
        }
      }
    } else if (image.disposal == DISPOSE_PREVIOUS) {
      canvas_ = before_;
    }
  }

  const GifMovie& movie_;
  std::vector<machine::Rgb> canvas_;
  std::vector<machine::Rgb> before_;  // under an image disposed of by restoring it
  std::size_t next_ = 0;              // the next image to draw
  std::int64_t start_ = 0;            // when it starts
  const GifImage* last_ = nullptr;
};

inline std::vector<machine::Rgb> GifMovie::picture_at(std::int64_t centiseconds) const {
  return GifPlayback(*this).at(centiseconds);
}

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
  if (gif->SColorMap && gif->SBackGroundColor < gif->SColorMap->ColorCount) {
    const GifColorType colour = gif->SColorMap->Colors[gif->SBackGroundColor];
    movie.background = {colour.Red, colour.Green, colour.Blue};
  }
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
      image.transparent = control.TransparentColor;
    }
    const ColorMapObject* map =
        saved.ImageDesc.ColorMap ? saved.ImageDesc.ColorMap : gif->SColorMap;
    image.local_colours = saved.ImageDesc.ColorMap != nullptr;
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    image.pixels.resize(count);
    image.opaque.resize(count);
    for (std::size_t p = 0; p < count; ++p) {
      const int index = saved.RasterBits[p];
      image.opaque[p] = index != image.transparent;
      if (!image.opaque[p]) continue;
      if (index >= map->ColorCount) {
        error = "a pixel outside its colour map";
        DGifCloseFile(gif, &code);
        return false;
      }
      const GifColorType colour = map->Colors[index];
      image.pixels[p] = {colour.Red, colour.Green, colour.Blue};
    }
    movie.images.push_back(std::move(image));
  }
  DGifCloseFile(gif, &code);
  return true;
}

}  // namespace drops::host::testing
