// SPDX-License-Identifier: MIT
// put_block draws its rows in one pass when no timed event can fall inside it; a refresh
// that falls inside must still see exactly the rows drawn so far, at the same cycle, as
// with one BIOS call per row (the path taken whenever someone watches the calls).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "machine/machine.h"
#include "program/animation/drop_sprite.h"
#include "program/screen/image_block.h"
#include "program/screen/screen.h"

namespace drops::screen {
namespace {

using Page = std::array<std::array<std::uint8_t, machine::kPlaneBytes>, machine::kPlanes>;

// At each refresh: when it came and what page 0 held then. The refresh's own work delays
// the interrupted block, as a handler's does.
class PageWatcher : public machine::HostInterface {
 public:
  void on_refresh(machine::Machine& machine) override {
    times.push_back(machine.now());
    pages.push_back(machine.graphics().vram().planes()[0]);
    machine.charge(777);
  }
  std::vector<machine::Cycles> times;
  std::vector<Page> pages;
};

struct PutOutcome {
  std::vector<machine::Cycles> refresh_times;
  std::vector<Page> refresh_pages;
  Page final_page;
  std::array<std::uint8_t, kBlockRowBufferBytes> row_buffer;
  machine::Cycles end;
};

// The drop put at (313, 200) so that the first refresh comes `lead` cycles after the
// put_block starts; `call_by_call` watches the BIOS calls, which makes one call per row.
PutOutcome put_drop(machine::Cycles lead, bool call_by_call) {
  PageWatcher watcher;
  auto machine = std::make_unique<machine::Machine>(machine::MachineConfig{}, &watcher);
  Screen screen(*machine);
  screen.set_up_graphics();
  ImageArray drop_image, blank_image;
  animation::build_drop_sprite(screen.graphics(), drop_image, blank_image);
  if (call_by_call) machine->graphics().set_call_observer([](const machine::GraphicsCall&) {});
  const machine::Cycles refresh = machine->clock().next_due();
  EXPECT_GT(refresh, machine->now() + lead);
  machine->charge(refresh - machine->now() - lead);
  watcher.times.clear(), watcher.pages.clear();

  screen.graphics().set_point(313, 200);
  put_block(screen.graphics(), drop_image, 0, 3);
  return {watcher.times, watcher.pages, machine->graphics().vram().planes()[0],
          [&] {
            std::array<std::uint8_t, kBlockRowBufferBytes> copy{};
            const auto buffer = screen.graphics().block_row_buffer();
            std::copy(buffer.begin(), buffer.end(), copy.begin());
            return copy;
          }(),
          machine->now()};
}

TEST(PutBlockTiming, RefreshesSeeTheRowsAsWithOneCallPerRow) {
  int refreshes_inside = 0;
  // The drop's 33 rows cost 346 cycles each: leads from before the call to after it.
  for (machine::Cycles lead = 0; lead < 12'500; lead += 173) {
    SCOPED_TRACE(::testing::Message() << "refresh " << lead << " cycles into the put_block");
    const PutOutcome at_once = put_drop(lead, /*call_by_call=*/false);
    const PutOutcome by_row = put_drop(lead, /*call_by_call=*/true);
    ASSERT_EQ(at_once.refresh_times, by_row.refresh_times);
    ASSERT_TRUE(at_once.refresh_pages == by_row.refresh_pages);
    EXPECT_TRUE(at_once.final_page == by_row.final_page);
    EXPECT_EQ(at_once.row_buffer, by_row.row_buffer);
    EXPECT_EQ(at_once.end, by_row.end);
    for (const Page& page : at_once.refresh_pages) refreshes_inside += page != at_once.final_page;
  }
  EXPECT_GT(refreshes_inside, 30);  // most leads put the refresh among the rows
}

}  // namespace
}  // namespace drops::screen
