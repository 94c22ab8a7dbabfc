// SPDX-License-Identifier: MIT
// What the display shows during cycle 1: every splash ring in some refresh frame, and the
// drop at its fall positions.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "machine/machine.h"
#include "program/animation/test_module.h"
#include "program/lifetime/program.h"

namespace drops::animation {
namespace {

struct Ring {
  int x, y, radius;
  auto operator<=>(const Ring&) const = default;
};

class FrameWatcher : public machine::HostInterface {
 public:
  bool wants_frame(machine::Cycles) override { return true; }
  void on_frame(const machine::Frame& frame, machine::Cycles) override {
    for (const Ring& ring : rings_expected) {
      // The ring's rightmost point is on the circle of that radius only.
      if (frame.at(ring.x + ring.radius, ring.y) == 3) rings_seen.insert(ring);
    }
    for (const auto& [x, y] : drops_expected) {
      // The tip of the drop, 7 right of and 4 below the block's corner.
      if (frame.at(x + 7, y + 4) == 3 && frame.at(x + 7, y + 3) == 0) drops_seen.insert({x, y});
    }
  }

  std::vector<Ring> rings_expected;
  std::set<Ring> rings_seen;
  std::vector<std::pair<int, int>> drops_expected;
  std::set<std::pair<int, int>> drops_seen;
};

TEST(Frames, CycleOneShowsEveryRingAndTheDropAtItsPositions) {
  FrameWatcher watcher;
  // Splash centres of cycle 1 as pixels.
  for (const auto& [x, y] : {std::pair{364, 340}, {334, 340}, {293, 365}, {311, 340}}) {
    for (int radius = 1; radius <= 5; ++radius) watcher.rings_expected.push_back({x, y, radius});
  }
  // Fall positions of cycle 1.
  watcher.drops_expected = {{315, 30},  {314, 51},  {317, 72},  {317, 93},  {312, 115},
                            {320, 136}, {312, 157}, {312, 178}, {313, 199}, {320, 220},
                            {316, 242}, {311, 263}, {312, 284}, {316, 305}, {310, 326}};
  machine::MachineConfig config;
  config.stdout_is_console = false;
  machine::Machine machine(config, &watcher);
  machine::KeyStroke esc;
  esc.character = 0x1B;
  machine.keyboard().schedule(2 * machine::kCyclesPerSecond, esc);
  machine.keyboard().close_input();
  EXPECT_EQ(lifetime::run_program(machine, run_test_module), 0);

  EXPECT_EQ(watcher.rings_seen.size(), watcher.rings_expected.size());
  for (const Ring& ring : watcher.rings_expected) {
    EXPECT_TRUE(watcher.rings_seen.count(ring))
        << "ring " << ring.radius << " about (" << ring.x << ", " << ring.y << ") never shown";
  }
  // A drop shows for about 16.5 ms of each 18.7 ms position, a refresh comes every 17.7 ms.
  EXPECT_GE(watcher.drops_seen.size(), watcher.drops_expected.size() * 4 / 5);
}

}  // namespace
}  // namespace drops::animation
