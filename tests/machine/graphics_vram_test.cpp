// SPDX-License-Identifier: MIT
// Graphics VRAM's writers against a plain model of the pages, pixel by pixel: clears skip
// the rows that hold no set bit, and must still leave every byte as the model has it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "machine/graphics_bios.h"
#include "test_numbers.h"

namespace drops::machine {
namespace {

// The pages as plain bytes, changed one pixel bit at a time.
struct ModelVram {
  std::array<GraphicsVram::Page, kPages> planes{};

  void set_pixel(int page, int x, int y, std::uint8_t colour) {
    const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
    for (int plane = 0; plane < kPlanes; ++plane) {
      std::uint8_t& byte = planes[page][plane][y * kPlaneBytesPerRow + x / 8];
      byte = (colour >> plane) & 1 ? byte | bit : byte & ~bit;
    }
  }
  void fill(int page, int y1, int y2, int x1, int x2, std::uint8_t colour) {
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) set_pixel(page, x, y, colour);
    }
  }
};

// Every byte in which the model differs from `before` lies in a row the VRAM says changed
// since it was last asked, within the bytes it gives for that row (a clear gives only those
// that held set bits); `before` becomes the model.
void expect_changes_marked(GraphicsVram& vram, const ModelVram& model, ModelVram& before) {
  for (int page = 0; page < kPages; ++page) {
    GraphicsVram::RowSpans spans{};
    const GraphicsVram::Rows marked = vram.take_changed_rows(page, &spans);
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int column = 0; column < kPlaneBytesPerRow; ++column) {
        bool changed = false;
        for (int plane = 0; plane < kPlanes; ++plane) {
          const int at = y * kPlaneBytesPerRow + column;
          changed |= model.planes[page][plane][at] != before.planes[page][plane][at];
        }
        if (!changed) continue;
        ASSERT_TRUE(marked[y]) << "page " << page << " row " << y;
        ASSERT_TRUE(column >= spans[y].first && column <= spans[y].last)
            << "page " << page << " row " << y << " byte " << column;
      }
    }
  }
  before = model;
}

TEST(GraphicsVram, EveryWriterAndClearLeavesTheBytesOfThePlainModel) {
  auto vram = std::make_unique<GraphicsVram>();
  auto model = std::make_unique<ModelVram>();
  auto before = std::make_unique<ModelVram>();
  TestNumbers numbers(12345);
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(::testing::Message() << "step " << step);
    const int page = numbers.below(kPages);
    int y1 = numbers.below(kScreenHeight), y2 = numbers.below(kScreenHeight);
    if (y1 > y2) std::swap(y1, y2);
    if (numbers.below(2)) y2 = std::min(y1 + numbers.below(20), kScreenHeight - 1);
    // Colour 0 half the time: clears of rows with and without set bits.
    const auto colour = static_cast<std::uint8_t>(numbers.below(2) ? 0 : numbers.below(16));
    switch (numbers.below(7)) {
      case 0: {
        const int x = numbers.below(kScreenWidth);
        vram->set_pixel(page, x, y1, colour);
        model->set_pixel(page, x, y1, colour);
        break;
      }
      case 1: {
        int x1 = numbers.below(kScreenWidth), x2 = numbers.below(kScreenWidth);
        if (x1 > x2) std::swap(x1, x2);
        vram->fill_span(page, y1, x1, x2, colour);
        model->fill(page, y1, y1, x1, x2, colour);
        break;
      }
      case 2:
        vram->fill_rows(page, y1, y2, 0, kScreenWidth - 1, colour);
        model->fill(page, y1, y2, 0, kScreenWidth - 1, colour);
        break;
      case 3: {
        const int x1 = numbers.below(kScreenWidth - 8);
        vram->fill_rows(page, y1, y2, x1, x1 + 8, colour);
        model->fill(page, y1, y2, x1, x1 + 8, colour);
        break;
      }
      case 4: {
        // Bytes written straight into the rows of one plane, as block writes do.
        const int plane = numbers.below(kPlanes), column = numbers.below(kPlaneBytesPerRow);
        std::uint8_t* row = vram->rows_to_write(page, plane, y1, y2);
        for (int y = y1; y <= y2; ++y, row += kPlaneBytesPerRow) {
          const auto byte = static_cast<std::uint8_t>(numbers.below(256));
          row[column] = byte;
          model->planes[page][plane][y * kPlaneBytesPerRow + column] = byte;
        }
        break;
      }
      case 5:
        // A clear in bands of 16 rows, from the top as the BIOS makes it, or from the bottom.
        for (int band = 0; band < kScreenHeight / kBoxBandRows; ++band) {
          const int top = (y1 % 2 ? band : kScreenHeight / kBoxBandRows - 1 - band) * kBoxBandRows;
          vram->fill_rows(page, top, top + kBoxBandRows - 1, 0, kScreenWidth - 1, 0);
        }
        model->fill(page, 0, kScreenHeight - 1, 0, kScreenWidth - 1, 0);
        break;
      case 6: {
        // A few pixels in one colour anywhere in rows y1..y2, as a circle's outline.
        std::array<GraphicsVram::PixelPosition, 4> pixels{};
        for (GraphicsVram::PixelPosition& pixel : pixels) {
          pixel = {static_cast<std::int16_t>(numbers.below(kScreenWidth)),
                   static_cast<std::int16_t>(y1 + numbers.below(y2 - y1 + 1))};
          model->set_pixel(page, pixel.x, pixel.y, colour);
        }
        vram->set_pixels(page, pixels, colour);
        break;
      }
    }
    ASSERT_TRUE(vram->planes() == model->planes);
    if (step % 3 == 0) expect_changes_marked(*vram, *model, *before);
  }
}

// Narrow replace rows wait in the VRAM until something else touches it, and a later write
// with the same x and mask replaces the waiting bytes: every reader (the planes, a pixel)
// still sees what writing them at once would have left. Blank rows over rows with no set
// bit are skipped, and rows that change are marked so.
TEST(GraphicsVram, NarrowReplaceRowsLeaveTheBytesOfThePlainModel) {
  auto vram = std::make_unique<GraphicsVram>();
  auto model = std::make_unique<ModelVram>();
  auto before = std::make_unique<ModelVram>();
  TestNumbers numbers(12345);
  std::array<std::uint8_t, kScreenHeight * kPlanes * 3> block{};
  for (int step = 0; step < 2000; ++step) {
    SCOPED_TRACE(::testing::Message() << "step " << step);
    const int page = numbers.below(4) == 0 ? 1 : 0;
    const int y = numbers.below(kScreenHeight), rows = 1 + numbers.below(kScreenHeight - y);
    switch (numbers.below(8)) {
      case 0: {
        const int x = numbers.below(kScreenWidth);
        const auto colour = static_cast<std::uint8_t>(numbers.below(16));
        vram->set_pixel(page, x, y, colour);
        model->set_pixel(page, x, y, colour);
        break;
      }
      case 1:
        vram->fill_rows(page, y, y + rows - 1, 0, kScreenWidth - 1, 0);
        model->fill(page, y, y + rows - 1, 0, kScreenWidth - 1, 0);
        break;
      case 2: {
        const int x = numbers.below(kScreenWidth);
        std::uint8_t colour = 0;
        for (int plane = 0; plane < kPlanes; ++plane) {
          const std::uint8_t byte = model->planes[page][plane][y * kPlaneBytesPerRow + x / 8];
          colour |= static_cast<std::uint8_t>(((byte >> (7 - x % 8)) & 1) << plane);
        }
        ASSERT_EQ(vram->pixel(page, x, y), colour);
        break;
      }
      default: {
        // Few places and shapes, so that writes often fall on the rows waiting before them.
        const int x = 308 + numbers.below(3) * 5, segment_bytes = 2 + numbers.below(2);
        const int width = segment_bytes == 2 ? 15 : 16 + numbers.below(2);
        const int planes = numbers.below(3) == 0 ? 3 : 4;
        // A third of the blocks blank, or blank in some rows: the blank put over the drop.
        const int blank = numbers.below(3);
        for (int i = 0; i < rows * kPlanes * segment_bytes; ++i) {
          const bool blank_row = blank == 0 || (blank == 1 && (i / (kPlanes * segment_bytes)) % 2);
          block[i] = blank_row ? 0 : static_cast<std::uint8_t>(numbers.below(256));
        }
        const std::uint32_t mask = (~std::uint32_t{0} << (32 - width)) >> (x % 8);
        vram->replace_narrow_rows(page, planes, x, mask, segment_bytes, y, rows, block.data());
        for (int row = 0; row < rows; ++row) {
          for (int plane = 0; plane < planes; ++plane) {
            const std::uint8_t* segment = &block[(row * kPlanes + plane) * segment_bytes];
            for (int i = 0; i < width; ++i) {
              const auto bit = static_cast<std::uint8_t>(0x80 >> ((x + i) % 8));
              std::uint8_t& byte =
                  model->planes[page][plane][(y + row) * kPlaneBytesPerRow + (x + i) / 8];
              byte = (segment[i / 8] >> (7 - i % 8)) & 1 ? byte | bit : byte & ~bit;
            }
          }
        }
        break;
      }
    }
    if (numbers.below(5) == 0) {
      ASSERT_TRUE(vram->planes() == model->planes);
      expect_changes_marked(*vram, *model, *before);
    }
  }
  ASSERT_TRUE(vram->planes() == model->planes);
}

}  // namespace
}  // namespace drops::machine
