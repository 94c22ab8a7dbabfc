// SPDX-License-Identifier: MIT
#include "host/outputs/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fmt/format.h>

#include "host/outputs/atomic_file.h"
#include "host/system/language.h"
#include "host/terminal/shown_text.h"

namespace drops::host {

namespace {

// libpng reports errors by longjmp; these functions keep only plain data in the frames
// that the jump crosses.
void on_png_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<char*>(png_get_error_ptr(png));
  std::snprintf(error, 256, "%s", message);
  png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

// libpng's memory, from malloc; a request it cannot meet is noted, for the run to end as
// any other that runs out of memory does.
png_voidp on_png_malloc(png_structp png, png_alloc_size_t size) {
  png_voidp memory = std::malloc(size);
  if (!memory) *static_cast<bool*>(png_get_mem_ptr(png)) = true;
  return memory;
}
void on_png_free(png_structp, png_voidp memory) {
  std::free(memory);
}

// The bytes go through the AtomicFile, which keeps the errno of a write that fails.
void on_png_write(png_structp png, png_bytep bytes, png_size_t count) {
  auto* file = static_cast<AtomicFile*>(png_get_io_ptr(png));
  if (!file->write({bytes, count})) png_error(png, "cannot write");
}
void on_png_flush(png_structp) {}

bool encode(AtomicFile& file, const IndexedImage& image, char* error, bool& out_of_memory) {
  png_structp png =
      png_create_write_struct_2(PNG_LIBPNG_VER_STRING, error, on_png_error, on_png_warning,
                                &out_of_memory, on_png_malloc, on_png_free);
  if (!png) {
    out_of_memory = true;
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &file, on_png_write, on_png_flush);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  const int count = static_cast<int>(image.palette.size());
  for (int i = 0; i < count; ++i) {
    colours[i] = {image.palette[i].r, image.palette[i].g, image.palette[i].b};
  }
  png_set_PLTE(png, info, colours, count);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, image.pixels.data() + static_cast<std::size_t>(y) * image.width);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png(const std::string& path, const IndexedImage& image, std::string& error) {
  AtomicFile file;
  return write_png_uncommitted(file, path, image, error) && file.commit(error);
}

bool write_png_uncommitted(AtomicFile& file, const std::string& path, const IndexedImage& image,
                           std::string& error) {
  const std::size_t area = static_cast<std::size_t>(image.width) * image.height;
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != area ||
      image.palette.empty() || image.palette.size() > 256) {
    error = tr_format("{}: not a valid picture", shown_text(path));
    return false;
  }
  for (std::uint8_t index : image.pixels) {
    if (index >= image.palette.size()) {
      error = tr_format("{}: colour {} is not in the palette", shown_text(path), index);
      return false;
    }
  }
  if (!file.open(path, error)) return false;
  char message[256] = {};
  bool out_of_memory = false;
  const bool encoded = encode(file, image, message, out_of_memory);
  if (out_of_memory) {
    file.abandon();
    throw std::bad_alloc();
  }
  if (!encoded) {
    error = file.failure() ? fmt::format("{}: {}", shown_text(path), error_text(file.failure()))
                           : fmt::format("{}: {}", shown_text(path), message);
    file.abandon();
    return false;
  }
  return true;
}

bool read_png_rgb(const std::string& path, int& width, int& height,
                  std::vector<machine::Rgb>& pixels, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = fmt::format("{}: {}", path, image.message);
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
    error = fmt::format("{}: {}", path, image.message);
    png_image_free(&image);
    return false;
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  pixels.resize(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
  }
  return true;
}

IndexedImage frame_image(const machine::Frame& frame) {
  IndexedImage image;
  image.width = machine::kScreenWidth;
  image.height = machine::kScreenHeight;
  image.pixels = frame.pixels;
  image.palette.assign(frame.palette.begin(), frame.palette.end());
  return image;
}

}  // namespace drops::host
