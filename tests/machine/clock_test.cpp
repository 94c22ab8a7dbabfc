// SPDX-License-Identifier: MIT
// The clock's stops: a handler asks for one, and it comes once that event is delivered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/clock.h"

namespace drops::machine {
namespace {

TEST(Clock, StopComesAfterTheEventThatAskedAndBeforeTheNext) {
  Clock clock;
  std::vector<std::string> seen;
  const auto note = [&](const std::string& what) {
    seen.push_back(what + "@" + std::to_string(clock.now()) +
                   (clock.delivering() ? " delivering" : ""));
  };
  clock.set_handler(TimedEvent::kDisplayRefresh, [&] {
    note("refresh");
    clock.charge(5);  // the handler's own work delays what it interrupted
    clock.request_stop();
  });
  clock.set_handler(TimedEvent::kTimerCounter0, [&] { note("tick"); });
  clock.set_stop([&] { note("stop"); });
  clock.schedule(TimedEvent::kDisplayRefresh, 10);
  clock.schedule(TimedEvent::kTimerCounter0, 12);

  clock.charge(20);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"refresh@10 delivering", "stop@15", "tick@15 delivering"}));
  EXPECT_EQ(clock.now(), 25u);  // the 20 cycles charged and the handler's 5

  // A stop is asked for once: the next event does not stop.
  seen.clear();
  clock.set_handler(TimedEvent::kDisplayRefresh, [&] { note("refresh"); });
  clock.schedule(TimedEvent::kDisplayRefresh, 30);
  clock.charge(10);
  EXPECT_EQ(seen, (std::vector<std::string>{"refresh@30 delivering"}));
}

}  // namespace
}  // namespace drops::machine
