// SPDX-License-Identifier: MIT
// A clear runs in bands of 16 rows, each charged after it is drawn; bands that no timed
// event can fall inside are drawn together. A refresh inside the clear must see exactly the
// bands up to the one whose charge reached it, whatever the refresh's own work costs.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "machine/machine.h"

namespace drops::machine {
namespace {

// At each refresh: when it came and how many rows from the top were cleared then.
class ClearWatcher : public HostInterface {
 public:
  explicit ClearWatcher(Cycles refresh_work) : refresh_work_(refresh_work) {}
  void on_refresh(Machine& machine) override {
    if (!watching) return;
    const auto& plane = machine.graphics().vram().planes()[0][0];
    int rows = 0;
    while (rows < kScreenHeight && plane[rows * kPlaneBytesPerRow] == 0) ++rows;
    for (int y = rows; y < kScreenHeight; ++y) {
      ASSERT_EQ(plane[y * kPlaneBytesPerRow], 0xFF) << "row " << y << " below the cleared rows";
    }
    seen.push_back({machine.now(), rows});
    machine.charge(refresh_work_);
  }
  struct Seen {
    Cycles time;
    int rows_cleared;
    bool operator==(const Seen&) const = default;
  };
  bool watching = false;
  std::vector<Seen> seen;

 private:
  Cycles refresh_work_;
};

TEST(BandedClear, RefreshesSeeTheBandsChargedBeforeThem) {
  const CostTable costs;
  const Cycles band = kBoxBandRows * kPlaneBytesPerRow * costs.box_byte;
  for (const Cycles refresh_work : {Cycles{0}, Cycles{5'000}, Cycles{20'000}}) {
    for (Cycles lead = 0; lead < 26 * band; lead += 2'999) {
      SCOPED_TRACE(::testing::Message() << "lead " << lead << ", refresh work " << refresh_work);
      ClearWatcher watcher(refresh_work);
      auto machine = std::make_unique<Machine>(MachineConfig{}, &watcher);
      machine->graphics().line(LineCall{0, 0, 639, 399, 15, 2, 0, 0xFFFF});
      // On to lead + 1 cycles before a refresh.
      std::uint64_t refresh = machine->display().refresh_count() + 1;
      while (Display::refresh_time(refresh) <= machine->now() + lead + 1) ++refresh;
      machine->charge(Display::refresh_time(refresh) - lead - 1 - machine->now());
      watcher.watching = true;
      refresh = machine->display().refresh_count() + 1;  // the first one the clear can see

      // The expected sight: the call's entry, then the bands one after another, each
      // refresh delivered at the end of the charge that reaches it, its work delaying
      // everything after it.
      std::vector<ClearWatcher::Seen> expected;
      Cycles now = machine->now();
      auto deliver_refreshes = [&](int rows_cleared) {
        while (Display::refresh_time(refresh) <= now) {
          expected.push_back({Display::refresh_time(refresh++), rows_cleared});
          now += refresh_work;
        }
      };
      now += costs.bios_call;
      deliver_refreshes(0);
      for (int top = 0; top < kScreenHeight; top += kBoxBandRows) {
        now += band;
        deliver_refreshes(top + kBoxBandRows);
      }

      machine->graphics().clear();
      EXPECT_EQ(watcher.seen, expected);
      EXPECT_FALSE(expected.empty());
      EXPECT_EQ(machine->now(), now);
    }
  }
}

}  // namespace
}  // namespace drops::machine
