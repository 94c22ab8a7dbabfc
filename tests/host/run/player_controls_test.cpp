// The player's controls: the speed ladder, and where seeks go.
#include "host/run/player_controls.h"

#include <gtest/gtest.h>

#include "host/cli/options.h"

namespace drops::host {
namespace {

using platform::kCyclesPerSecond;

TEST(PlayerControls, SpeedsStepThroughPowersOfTwoFromAQuarterTo64) {
  const struct {
    double from, faster, slower;
  } cases[] = {
      {1, 2, 0.5},          {0.25, 0.5, 0.25},     {64, 64, 32},
      {3, 4, 2},            {0.3, 0.5, 0.25},      {kUnthrottled, kUnthrottled, 64},
      {100, 100, 64},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(faster_speed(c.from), c.faster) << c.from;
    EXPECT_EQ(slower_speed(c.from), c.slower) << c.from;
  }
}

TEST(PlayerControls, SeeksBackRebuildAndForwardOnesRunOnHoldingTheOutputBack) {
  PlayerControls player(1.0, 0);
  EXPECT_FALSE(player.holding_back(0));
  player.on_key(3 * kCyclesPerSecond, {.character = 'a'});
  player.on_key(7 * kCyclesPerSecond, {.character = 'b'});
  player.on_trace(2 * kCyclesPerSecond, "cycle");
  player.on_trace(5 * kCyclesPerSecond, "cycle");
  EXPECT_EQ(player.cycle_number(4 * kCyclesPerSecond), 1);

  // Forward: no new machine; held back until the refresh at or after the target.
  player.seek_to(8 * kCyclesPerSecond, 18 * kCyclesPerSecond);
  EXPECT_NO_THROW(player.at_refresh(9 * kCyclesPerSecond));
  EXPECT_TRUE(player.holding_back(17 * kCyclesPerSecond));
  EXPECT_TRUE(player.at_refresh(18 * kCyclesPerSecond + 5));
  EXPECT_FALSE(player.holding_back(18 * kCyclesPerSecond + 6));
  // The session went on from 8 s: the recordings see no jump.
  EXPECT_EQ(player.session_time(18 * kCyclesPerSecond + 5), 8 * kCyclesPerSecond);

  // Back into this cycle's first second: to the cycle before; keys after it forgotten.
  player.previous_cycle(5 * kCyclesPerSecond + kCyclesPerSecond / 2);
  EXPECT_EQ(player.target(), 2 * kCyclesPerSecond);
  EXPECT_THROW(player.at_refresh(19 * kCyclesPerSecond), SeekRequest);
  ASSERT_EQ(player.keys().size(), 0u);

  // 10 s back from 4 s is the start.
  PlayerControls again(1.0, 0);
  again.seek_by(4 * kCyclesPerSecond, -10 * static_cast<std::int64_t>(kCyclesPerSecond));
  EXPECT_EQ(again.target(), 0u);
  EXPECT_THROW(again.at_refresh(4 * kCyclesPerSecond), SeekRequest);
}

TEST(PlayerControls, TheNextLandingEndsTheSeekAtItsTone) {
  PlayerControls player(1.0, 0);
  player.next_landing(kCyclesPerSecond);
  EXPECT_FALSE(player.at_refresh(2 * kCyclesPerSecond));
  player.on_trace(2 * kCyclesPerSecond + 10, "drop");
  EXPECT_FALSE(player.at_refresh(3 * kCyclesPerSecond));
  player.on_trace(3 * kCyclesPerSecond + 10, "tone");
  EXPECT_TRUE(player.at_refresh(3 * kCyclesPerSecond + 100));
}

}  // namespace
}  // namespace drops::host
