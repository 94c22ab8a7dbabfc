// SPDX-License-Identifier: MIT
// Writes the program's icon (host/window/window_icon.h) as an RGBA PNG of each size asked
// for: icon_maker FOLDER SIZE... makes FOLDER/SIZExSIZE/apps/drops.png.
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/window/window_icon.h"

namespace {

bool write_rgba_png(const std::string& path, int size, const std::vector<std::uint32_t>& argb) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(size) * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const std::uint32_t pixel = argb[static_cast<std::size_t>(y) * size + x];
      row[x * 4 + 0] = static_cast<png_byte>(pixel >> 16);
      row[x * 4 + 1] = static_cast<png_byte>(pixel >> 8);
      row[x * 4 + 2] = static_cast<png_byte>(pixel);
      row[x * 4 + 3] = static_cast<png_byte>(pixel >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: icon_maker FOLDER SIZE...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const int size = std::stoi(argv[i]);
    const std::string size_name = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / size_name / "apps";
    std::filesystem::create_directories(folder);
    if (!write_rgba_png((folder / "drops.png").string(), size, drops::host::drop_icon_argb(size))) {
      std::fprintf(stderr, "icon_maker: cannot write %s\n", (folder / "drops.png").c_str());
      return 1;
    }
  }
  return 0;
}
