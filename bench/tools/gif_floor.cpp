// SPDX-License-Identifier: MIT
// The floor of the GIF figure: giflib coding the images of a GIF again (the same
// rectangles, control extensions, colour maps and bits a pixel) into memory, once, as a
// writer that knew its images beforehand would. Prints the median seconds of RUNS codings
// (default 5) and the size they make.
//
//     drops_gif_floor FILE.gif [RUNS]
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

int to_memory(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* out = static_cast<std::vector<GifByteType>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + count);
  return count;
}

// The fewest bits that code every pixel of `image` (giflib's least is 2).
int bits_of(const SavedImage& image) {
  const std::size_t count =
      static_cast<std::size_t>(image.ImageDesc.Width) * image.ImageDesc.Height;
  int highest = 0;
  for (std::size_t i = 0; i < count; ++i) highest = std::max<int>(highest, image.RasterBits[i]);
  int bits = 2;
  while ((1 << bits) <= highest) ++bits;
  return bits;
}

bool code(const GifFileType* in, const std::vector<int>& bits,
          const std::vector<ColorMapObject*>& maps, std::vector<GifByteType>& out) {
  int error = 0;
  GifFileType* gif = EGifOpen(&out, &to_memory, &error);
  if (!gif) return false;
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, in->SWidth, in->SHeight, 8, in->SBackGroundColor,
                              in->SColorMap) != GIF_ERROR;
  for (int i = 0; ok && i < in->ImageCount; ++i) {
    const SavedImage& image = in->SavedImages[i];
    for (int e = 0; ok && e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      if (block.Function == CONTINUE_EXT_FUNC_CODE) continue;
      ok = EGifPutExtension(gif, block.Function, block.ByteCount, block.Bytes) != GIF_ERROR;
    }
    const GifImageDesc& desc = image.ImageDesc;
    ColorMapObject* const global = gif->SColorMap;
    if (!desc.ColorMap && maps[bits[i]]) gif->SColorMap = maps[bits[i]];
    ok = ok && EGifPutImageDesc(gif, desc.Left, desc.Top, desc.Width, desc.Height, false,
                                desc.ColorMap) != GIF_ERROR;
    gif->SColorMap = global;
    for (int y = 0; ok && y < desc.Height; ++y) {
      ok = EGifPutLine(gif, image.RasterBits + static_cast<std::size_t>(y) * desc.Width,
                       desc.Width) != GIF_ERROR;
    }
  }
  return EGifCloseFile(gif, &error) != GIF_ERROR && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: drops_gif_floor FILE.gif [RUNS]\n");
    return 2;
  }
  const int runs = argc == 3 ? std::atoi(argv[2]) : 5;
  int error = 0;
  GifFileType* in = DGifOpenFileName(argv[1], &error);
  if (!in || DGifSlurp(in) == GIF_ERROR || !in->SColorMap || runs < 1) {
    std::fprintf(stderr, "drops_gif_floor: %s: %s\n", argv[1],
                 in ? GifErrorString(in->Error) : GifErrorString(error));
    return 1;
  }
  // The global map's first 2^bits colours, by bits, as the recording codes small images.
  std::vector<ColorMapObject*> maps(9, nullptr);
  for (int bits = 1; bits < in->SColorMap->BitsPerPixel; ++bits) {
    maps[bits] = GifMakeMapObject(1 << bits, in->SColorMap->Colors);
  }
  std::vector<int> bits;
  for (int i = 0; i < in->ImageCount; ++i) bits.push_back(bits_of(in->SavedImages[i]));
  std::vector<double> seconds;
  std::size_t size = 0;
  for (int run = 0; run < runs; ++run) {
    std::vector<GifByteType> out;
    out.reserve(8u << 20);
    const auto start = std::chrono::steady_clock::now();
    if (!code(in, bits, maps, out)) {
      std::fprintf(stderr, "drops_gif_floor: coding failed\n");
      return 1;
    }
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    size = out.size();
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("%.6f %zu\n", seconds[seconds.size() / 2], size);
  for (ColorMapObject* map : maps) GifFreeMapObject(map);
  DGifCloseFile(in, &error);
  return 0;
}
