// SPDX-License-Identifier: MIT
// The graphics BIOS's state: pages, display switch, view, palette, colour planes, clears
// in bands and what each call costs.
#include <vector>

#include "machine/graphics_bios_test_support.h"

namespace drops::machine::testing {
namespace {

using GraphicsBiosStateTest = GraphicsBiosTest;

TEST_F(GraphicsBiosStateTest, EveryCallIsObservedFirstInOrder) {
  std::vector<std::size_t> seen;
  std::vector<std::uint8_t> pixel_at_observation;
  bios().set_call_observer([&](const GraphicsCall& call) {
    seen.push_back(call.index());
    pixel_at_observation.push_back(pixel(5, 5));
  });
  bios().initialise({});
  bios().set_pixel({5, 5, 3});
  bios().read_pixel({5, 5});
  bios().clear();
  const std::vector<std::size_t> expected{
      GraphicsCall(InitialiseCall{}).index(), GraphicsCall(SetPixelCall{}).index(),
      GraphicsCall(ReadPixelCall{}).index(), GraphicsCall(ClearCall{}).index()};
  EXPECT_EQ(seen, expected);
  // The observer runs before the call does its work.
  EXPECT_EQ(pixel_at_observation, (std::vector<std::uint8_t>{0, 0, 3, 3}));
}

TEST_F(GraphicsBiosStateTest, ScreenModeSwitchesDisplayAndChoosesPages) {
  EXPECT_FALSE(bios().display_on());
  bios().screen_mode({3, 0, 0, 1});
  EXPECT_TRUE(bios().display_on());
  bios().screen_mode({3, 0xFF, 1, 0});  // page 1 drawn while it is cleared
  EXPECT_TRUE(bios().display_on());
  EXPECT_EQ(bios().page_drawn(), 1);
  EXPECT_EQ(bios().page_shown(), -1);
  bios().set_pixel({10, 20, 7});
  EXPECT_EQ(pixel(10, 20, 1), 7);
  EXPECT_EQ(pixel(10, 20, 0), 0);
  EXPECT_EQ(bios().read_pixel({10, 20}), 7);

  bios().set_display_on(false);  // as the display BIOS does at the end
  bios().initialise({});
  EXPECT_FALSE(bios().display_on());
  EXPECT_EQ(bios().page_drawn(), 0);
  EXPECT_EQ(bios().page_shown(), 0);
}

TEST_F(GraphicsBiosStateTest, ClearBlanksThePageDrawnWholly) {
  box(0, 0, 639, 399, 5);
  bios().screen_mode({3, 0xFF, 1, 0});
  box(0, 0, 639, 399, 6);
  bios().view({10, 10, 20, 20, 0xFF, 0xFF});  // a clear is not confined to the view
  bios().clear();
  EXPECT_TRUE(lit_pixels(1).empty());
  EXPECT_EQ(pixel(0, 0, 0), 5);
  EXPECT_EQ(pixel(639, 399, 0), 5);
}

TEST_F(GraphicsBiosStateTest, ViewConfinesEveryDrawingCallUntilInitialise) {
  bios().view({100, 50, 109, 59, 0xFF, 0xFF});
  EXPECT_EQ(bios().view_rectangle(), (PlaneRectangle{100, 50, 109, 59}));
  EXPECT_TRUE(lit_pixels().empty());  // neither painted nor framed
  bios().set_pixel({99, 50, 7});
  bios().set_pixel({100, 50, 7});
  line(0, 55, 639, 55, 2);
  box(0, 0, 639, 399, 0);  // clears only the view
  line(0, 52, 639, 52, 4);
  PixelSet expected;
  for (int x = 100; x <= 109; ++x) expected.insert({x, 52});
  EXPECT_EQ(lit_pixels(), expected);

  bios().initialise({});
  EXPECT_EQ(bios().view_rectangle(), PlaneRectangle{});
  bios().set_pixel({0, 0, 7});
  EXPECT_EQ(pixel(0, 0), 7);
}

TEST_F(GraphicsBiosStateTest, ViewCutToThePlaneAndPaintedAndFramedWhenAsked) {
  bios().view({-20, 390, 700, 300, 0xFF, 0xFF});  // corners in any order, cut to the plane
  EXPECT_EQ(bios().view_rectangle(), (PlaneRectangle{0, 300, 639, 390}));

  bios().view({10, 10, 12, 11, 2, 4});
  for (int y = 9; y <= 12; ++y) {
    for (int x = 9; x <= 13; ++x) {
      const bool inside = x >= 10 && x <= 12 && y >= 10 && y <= 11;
      EXPECT_EQ(pixel(x, y), inside ? 2 : 4) << x << "," << y;
    }
  }
  EXPECT_EQ(pixel(14, 10), 0);
}

TEST_F(GraphicsBiosStateTest, PaletteStartsAtTheDefaultCodesAndTakesEntries) {
  EXPECT_EQ(bios().palette_code(3), 0xF0F);
  EXPECT_EQ(bios().palette_code(7), 0xFFF);
  EXPECT_EQ(bios().palette_code(8), 0x777);
  EXPECT_EQ(bios().palette_code(12), 0x0A0);
  bios().palette({3, 0x123});
  EXPECT_EQ(bios().palette_code(3), 0x123);
}

struct ColourPlaneCase {
  bool sixteen_colours;
  std::uint8_t written;
  std::uint8_t read_back;
};

class GraphicsBiosColourPlanesTest : public GraphicsBiosTest,
                                     public ::testing::WithParamInterface<ColourPlaneCase> {
 protected:
  GraphicsBiosColourPlanesTest() : GraphicsBiosTest(colours_config(GetParam().sixteen_colours)) {}
};

TEST_P(GraphicsBiosColourPlanesTest, ProbeReadsWhatThePlanesHold) {
  const ColourPlaneCase& c = GetParam();
  const std::uint8_t saved = bios().read_pixel({0, 0});
  bios().set_pixel({0, 0, c.written});
  EXPECT_EQ(bios().read_pixel({0, 0}), c.read_back);
  bios().set_pixel({0, 0, saved});
  EXPECT_EQ(bios().read_pixel({0, 0}), saved);

  box(0, 0, 639, 399, c.written);
  EXPECT_EQ(pixel(639, 399), c.read_back);
  if (!c.sixteen_colours) {
    for (std::uint8_t byte : bios().vram().planes()[0][3]) ASSERT_EQ(byte, 0);
    EXPECT_EQ(bios().palette_code(3), 5);
    EXPECT_EQ(bios().palette_code(7), 7);
  }
}

INSTANTIATE_TEST_SUITE_P(Planes, GraphicsBiosColourPlanesTest,
                         ::testing::Values(ColourPlaneCase{true, 15, 15},
                                           ColourPlaneCase{false, 15, 7},
                                           ColourPlaneCase{true, 0x1B, 11},
                                           ColourPlaneCase{false, 0x0B, 3}));

TEST_F(GraphicsBiosStateTest, ReadPixelOffThePlaneIsZero) {
  box(0, 0, 639, 399, 7);
  EXPECT_EQ(bios().read_pixel({-1, 0}), 0);
  EXPECT_EQ(bios().read_pixel({640, 0}), 0);
  EXPECT_EQ(bios().read_pixel({0, 400}), 0);
  bios().set_pixel({-1, 5, 3});  // nothing to set, nothing broken
  EXPECT_EQ(pixel(0, 5), 7);
}

TEST_F(GraphicsBiosStateTest, CallsChargeTheirCosts) {
  const CostTable& costs = machine().costs();
  struct Case {
    const char* name;
    std::function<void()> call;
    Cycles cycles;
  };
  const std::vector<Case> cases{
      {"palette",
       [&] {
         bios().palette({1, 1});
       },
       costs.bios_call},
      {"set pixel",
       [&] {
         bios().set_pixel({1, 1, 1});
       },
       costs.bios_call + costs.pixel_access},
      {"clear", [&] { bios().clear(); }, costs.bios_call + 400 * 80 * costs.box_byte},
      // Bytes of 8 pixels touched per row: x 7..8 spans two.
      {"box", [&] { box(7, 0, 8, 9, 1); }, costs.bios_call + 10 * 2 * costs.box_byte},
      {"line", [&] { line(0, 0, 9, 3, 1); }, costs.bios_call + 10 * costs.line_pixel},
  };
  for (const Case& c : cases) {
    const Cycles before = machine().now();
    c.call();
    EXPECT_EQ(machine().now() - before, c.cycles) << c.name;
  }
}

// Sees the screen at a refresh: how many rows from the top are fully clear.
class RefreshWatcher : public HostInterface {
 public:
  void on_refresh(Machine& machine) override {
    int rows = 0;
    while (rows < kScreenHeight && machine.graphics().vram().pixel(0, 639, rows) == 0 &&
           machine.graphics().vram().pixel(0, 0, rows) == 0) {
      ++rows;
    }
    int lit = 0;
    for (int y = rows; y < kScreenHeight; ++y) lit += machine.graphics().vram().pixel(0, 0, y) != 0;
    cleared_rows.push_back(rows);
    lit_rows.push_back(lit);
  }
  std::vector<int> cleared_rows, lit_rows;
};

TEST_F(GraphicsBiosStateTest, RefreshDuringAClearSeesWholeBandsCleared) {
  RefreshWatcher watcher;
  box(0, 0, 639, 399, 7);
  machine().set_host(&watcher);
  const CostTable& costs = machine().costs();
  const Cycles band = kBoxBandRows * 80 * costs.box_byte;
  // A refresh due while the fourth band's time passes: each band is paid for after it is
  // drawn, so four bands are clear and the rest still lit.
  machine().clock().schedule(TimedEvent::kDisplayRefresh,
                             machine().now() + costs.bios_call + 3 * band + band / 2);
  bios().clear();
  machine().set_host(nullptr);
  ASSERT_FALSE(watcher.cleared_rows.empty());
  EXPECT_EQ(watcher.cleared_rows.front(), 4 * kBoxBandRows);
  EXPECT_EQ(watcher.lit_rows.front(), kScreenHeight - 4 * kBoxBandRows);
  EXPECT_TRUE(lit_pixels().empty());
}

}  // namespace
}  // namespace drops::machine::testing
