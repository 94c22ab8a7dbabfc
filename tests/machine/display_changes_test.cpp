// SPDX-License-Identifier: MIT
// The display composes only the rows that may have changed, and each frame says which
// changed since the one before: a consumer that takes every k-th frame and copies just
// the rows changed since the frame it took last keeps the whole picture.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "machine/display.h"
#include "machine/machine.h"
#include "test_numbers.h"

namespace drops::machine {
namespace {

// One drawing, text or display change of the kinds the program makes.
void change_something(Machine& machine, TestNumbers& numbers) {
  GraphicsBios& bios = machine.graphics();
  const auto x = static_cast<std::int16_t>(numbers.below(600));
  const auto y = static_cast<std::int16_t>(numbers.below(380));
  const auto colour = static_cast<std::uint8_t>(numbers.below(3) == 0 ? 0 : numbers.below(16));
  switch (numbers.below(11)) {
    case 0:
      bios.set_pixel({x, y, colour});
      break;
    case 1:
    case 2:
      bios.line({x, y, static_cast<std::int16_t>(x + numbers.below(40)),
                 static_cast<std::int16_t>(y + numbers.below(20)), colour, 2});
      break;
    case 3:
      bios.clear();
      break;
    case 4:
      bios.palette({static_cast<std::uint8_t>(numbers.below(16)),
                    static_cast<std::uint16_t>(numbers.below(0x1000))});
      break;
    case 5:
      machine.text().write_cell(numbers.below(kTextCells),
                                static_cast<std::uint16_t>(0x21 + x % 90),
                                numbers.below(2) ? kWhiteAttribute : 0x45);
      break;
    case 6:
      machine.text().clear_cells(numbers.below(kTextColumns) * 20, 40, kWhiteAttribute);
      break;
    case 7:
      if (numbers.below(8) == 0) machine.text().set_mode(numbers.below(2) ? kModeTwentyLines : 0);
      break;
    case 8:
      if (numbers.below(8) == 0) bios.set_display_on(!bios.display_on());
      break;
    case 9:
    case 10: {
      // A small block put near the middle, blank a third of the time: the drop and the blank
      // put over it, which wait in the VRAM until the display takes the rows.
      const int width = 15 + numbers.below(3), segment = (width + 7) / 8;
      const int height = 1 + numbers.below(12);
      const bool blank = numbers.below(3) == 0;
      std::vector<std::uint8_t> block(4 + 4 * segment * height);
      block[0] = static_cast<std::uint8_t>(width), block[2] = static_cast<std::uint8_t>(height);
      for (std::size_t i = 4; i < block.size(); ++i) {
        block[i] = blank ? 0 : static_cast<std::uint8_t>(numbers.below(256));
      }
      const auto block_x = static_cast<std::int16_t>(300 + numbers.below(12));
      bios.block_write(BlockWriteCall{block_x, y, 0, 0, static_cast<std::uint16_t>(block.size()), 0,
                                      0, 0, 0, block});
      break;
    }
  }
}

struct Consumer {
  int every = 1;
  Frame copy;
};

TEST(DisplayChanges, ConsumersTakingSomeFramesKeepTheWholePicture) {
  auto machine = std::make_unique<Machine>();
  machine->graphics().set_display_on(true);
  TestNumbers numbers(99);
  std::array<Consumer, 3> consumers{{{1, {}}, {3, {}}, {7, {}}}};
  Frame previous, whole;
  for (int step = 1; step <= 300; ++step) {
    SCOPED_TRACE(::testing::Message() << "step " << step);
    for (int i = numbers.below(4); i >= 0; --i) change_something(*machine, numbers);
    const Frame& frame = machine->display().compose_next();
    machine->display().compose(whole);
    ASSERT_EQ(frame.pixels, whole.pixels);
    ASSERT_EQ(frame.palette, whole.palette);
    ASSERT_EQ(frame.changes.stamp.number, static_cast<std::uint64_t>(step));
    // The rows marked are exactly those that differ from the frame before.
    for (int y = 0; step > 1 && y < kScreenHeight; ++y) {
      ASSERT_EQ(frame.changes.rows[y],
                std::memcmp(frame.row(y), previous.row(y), kScreenWidth) != 0)
          << "row " << y;
    }
    ASSERT_EQ(frame.changes.palette, step == 1 || frame.palette != previous.palette);
    previous = frame;
    for (Consumer& consumer : consumers) {
      if (step % consumer.every != 0) continue;
      copy_changed_rows(frame, consumer.copy);
      ASSERT_EQ(consumer.copy.pixels, frame.pixels) << "every " << consumer.every;
    }
  }
  // A frame of another display is related to none of this one's.
  auto other = std::make_unique<Machine>();
  const Frame& first = other->display().compose_next();
  EXPECT_TRUE(first.rows_changed_since(previous.changes.stamp).all());
  EXPECT_TRUE(first.palette_changed_since(previous.changes.stamp));
}

}  // namespace
}  // namespace drops::machine
