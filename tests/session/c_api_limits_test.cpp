// SPDX-License-Identifier: MIT
// Every range the C API documents, at its bound (accepted) and just past it (DROPS_ERROR,
// the run untouched), and the longest run an accepted input can ask for.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "drops/drops.h"

namespace {

struct RunDeleter {
  void operator()(drops_run* run) const { drops_run_destroy(run); }
};
using RunHandle = std::unique_ptr<drops_run, RunDeleter>;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

drops_key escape() {
  drops_key key{};
  EXPECT_EQ(drops_key_for_usage(0x29, 0, &key), 1);
  return key;
}

TEST(CApiLimits, MachineOptionsFollowTheCommandLinesRules) {
  struct Case {
    const char* what;
    std::function<void(drops_config&)> set;
    bool runs;
  };
  const std::vector<Case> cases{
      {"20 lines", [](drops_config& c) { c.text_lines = 20; }, true},
      {"24 lines", [](drops_config& c) { c.text_lines = 24; }, false},
      {"8 colours", [](drops_config& c) { c.colours = 8; }, true},
      {"256 colours", [](drops_config& c) { c.colours = 256; }, false},
      {"1996800 Hz", [](drops_config& c) { c.timer_clock_hz = 1'996'800; }, true},
      {"8 MHz", [](drops_config& c) { c.timer_clock_hz = 8'000'000; }, false},
      {"DOS 2.00", [](drops_config& c) { c.dos_version = 200; }, true},
      {"DOS 1.99", [](drops_config& c) { c.dos_version = 199; }, false},
      {"DOS 1.00", [](drops_config& c) { c.dos_version = 100; }, false},
      {"DOS 99.99", [](drops_config& c) { c.dos_version = 9999; }, true},
      {"DOS 100.00", [](drops_config& c) { c.dos_version = 10'000; }, false},
      {"DOS -5.00", [](drops_config& c) { c.dos_version = -500; }, false},
  };
  for (const Case& c : cases) {
    drops_config config;
    config.size = sizeof config;
    drops_config_default(&config);
    c.set(config);
    const RunHandle run(drops_run_create(&config));
    EXPECT_EQ(run != nullptr, c.runs) << c.what;
  }
}

// drops_config says its own size: an older, smaller one keeps the defaults of what it
// lacks; a newer, larger one is taken when what this library does not know is all 0.
TEST(CApiLimits, ConfigSizeSaysWhichFieldsTheCallerHas) {
  struct Later {
    drops_config config;
    int added_field;  // as a later header might add
  };
  Later later{};
  later.config.size = sizeof later;
  ASSERT_EQ(drops_config_default(&later.config), DROPS_OK);
  EXPECT_EQ(later.config.size, sizeof later);
  EXPECT_EQ(later.added_field, 0);
  EXPECT_EQ(later.config.text_lines, 25);
  EXPECT_TRUE(RunHandle(drops_run_create(&later.config)));
  later.added_field = 1;  // a field this library cannot honour
  EXPECT_FALSE(RunHandle(drops_run_create(&later.config)));

  // The first version's header, without `events`: whatever lies past its fields, no events.
  drops_config earlier;
  earlier.size = sizeof earlier;
  ASSERT_EQ(drops_config_default(&earlier), DROPS_OK);
  earlier.stdout_is_console = 0;
  earlier.keys_closed = 1;
  earlier.events = 1;
  earlier.size = DROPS_CONFIG_SIZE_FIRST;
  const RunHandle first(drops_run_create(&earlier));
  ASSERT_TRUE(first);
  ASSERT_EQ(drops_run_advance(first.get(), 10e6), DROPS_RUN_SUSPENDED);  // cycles begun
  drops_event event{};
  EXPECT_EQ(drops_run_take_event(first.get(), &event), 0);
  earlier.size = sizeof earlier;
  const RunHandle now(drops_run_create(&earlier));
  ASSERT_EQ(drops_run_advance(now.get(), 10e6), DROPS_RUN_SUSPENDED);
  EXPECT_EQ(drops_run_take_event(now.get(), &event), 1);
  earlier.size = DROPS_CONFIG_SIZE_FIRST - sizeof(int);
  EXPECT_FALSE(RunHandle(drops_run_create(&earlier)));  // below the first version's

  for (const std::size_t size :
       {std::size_t{0}, DROPS_CONFIG_SIZE_FIRST - 1, std::size_t{DROPS_CONFIG_SIZE_MOST} + 1}) {
    drops_config config{};
    config.size = size;
    EXPECT_EQ(drops_config_default(&config), DROPS_ERROR) << size;
    EXPECT_EQ(config.text_lines, 0) << size;  // nothing written
    EXPECT_FALSE(RunHandle(drops_run_create(&config))) << size;
  }
}

// Each call with a value at its bound and one past it: the first does what it says, the
// second is refused and changes nothing.
TEST(CApiLimits, TimesSpeedsAndWallTimesAreRefusedPastTheirBounds) {
  drops_config config;
  config.size = sizeof config;
  drops_config_default(&config);
  const RunHandle run(drops_run_create(&config));
  ASSERT_TRUE(run);
  drops_run* r = run.get();
  const drops_key key = escape();
  const double latest = DROPS_LATEST_TIME_US;
  const double wall = DROPS_MOST_WALL_US;
  struct Case {
    const char* what;
    std::function<double()> call;
    bool accepted;
  };
  const auto is_ok = [](int said) { return said == DROPS_OK ? 1.0 : said; };
  const std::vector<Case> cases{
      {"key at 0", [&] { return is_ok(drops_run_schedule_key(r, 0, &key)); }, true},
      {"key at the latest", [&] { return is_ok(drops_run_schedule_key(r, latest, &key)); }, true},
      {"key past the latest",
       [&] { return is_ok(drops_run_schedule_key(r, std::nextafter(latest, kInfinity), &key)); },
       false},
      {"key at 1e300", [&] { return is_ok(drops_run_schedule_key(r, 1e300, &key)); }, false},
      {"key at -1", [&] { return is_ok(drops_run_schedule_key(r, -1, &key)); }, false},
      {"key at NaN", [&] { return is_ok(drops_run_schedule_key(r, kNan, &key)); }, false},
      {"end at the latest", [&] { return is_ok(drops_run_set_end(r, latest)); }, true},
      {"end at 1e300", [&] { return is_ok(drops_run_set_end(r, 1e300)); }, false},
      {"end at infinity", [&] { return is_ok(drops_run_set_end(r, kInfinity)); }, false},
      {"speed 0.01", [&] { return is_ok(drops_run_set_speed(r, DROPS_SLOWEST_SPEED)); }, true},
      {"speed 1000", [&] { return is_ok(drops_run_set_speed(r, DROPS_FASTEST_SPEED)); }, true},
      {"unthrottled", [&] { return is_ok(drops_run_set_speed(r, kInfinity)); }, true},
      {"speed 0.009", [&] { return is_ok(drops_run_set_speed(r, 0.009)); }, false},
      {"speed 1001", [&] { return is_ok(drops_run_set_speed(r, 1001)); }, false},
      {"speed 1e300", [&] { return is_ok(drops_run_set_speed(r, 1e300)); }, false},
      {"speed 1", [&] { return is_ok(drops_run_set_speed(r, 1)); }, true},
      {"paced at 2^53", [&] { return drops_run_paced_target_us(r, wall) >= 0 ? 1.0 : -1.0; }, true},
      {"paced at -2^53", [&] { return drops_run_paced_target_us(r, -wall) >= 0 ? 1.0 : -1.0; },
       true},
      {"paced at 2^53 again", [&] { return drops_run_paced_target_us(r, wall) >= 0 ? 1.0 : -1.0; },
       true},
      {"paced at 1e18", [&] { return drops_run_paced_target_us(r, 1e18); }, false},
      {"paced at -1e18", [&] { return drops_run_paced_target_us(r, -1e18); }, false},
      {"next refresh at 2^53",
       [&] { return drops_run_next_refresh_wall_us(r, wall) >= 0 ? 1.0 : -1.0; }, true},
      {"next refresh at 1e18", [&] { return drops_run_next_refresh_wall_us(r, 1e18); }, false},
      {"seek to the latest", [&] { return is_ok(drops_run_seek_to(r, latest)); }, true},
      {"seek to 1e300", [&] { return is_ok(drops_run_seek_to(r, 1e300)); }, false},
      {"live keys, capacity -1",
       [&] { return drops_run_live_keys(r, nullptr, nullptr, -1) == DROPS_ERROR ? -1.0 : 1.0; },
       false},
  };
  for (const Case& c : cases) {
    const double said = c.call();
    if (c.accepted) {
      EXPECT_EQ(said, 1.0) << c.what;
    } else {
      EXPECT_EQ(said, DROPS_ERROR) << c.what;
    }
  }
  EXPECT_EQ(drops_run_request_end(r), DROPS_OK);
  EXPECT_EQ(drops_run_advance(r, kInfinity), DROPS_RUN_ENDED);
  EXPECT_EQ(drops_run_seek_to(r, 0), DROPS_IGNORED);  // after the end: nothing to seek in
}

TEST(CApiLimits, ExitCodeSaysStillRunningBeforeTheEnd) {
  drops_config config;
  config.size = sizeof config;
  drops_config_default(&config);
  config.keys_closed = 1;
  config.stdout_is_console = 0;
  const RunHandle run(drops_run_create(&config));
  EXPECT_EQ(drops_run_exit_code(run.get()), DROPS_STILL_RUNNING);
  ASSERT_EQ(drops_run_advance(run.get(), 1e6), DROPS_RUN_SUSPENDED);
  EXPECT_EQ(drops_run_exit_code(run.get()), DROPS_STILL_RUNNING);
  ASSERT_EQ(drops_run_advance(run.get(), kInfinity), DROPS_RUN_ENDED);
  EXPECT_EQ(drops_run_exit_code(run.get()), 0);
  EXPECT_EQ(drops_run_exit_code(nullptr), DROPS_ERROR);
}

// The longest run an accepted input asks for: the error report on a console, where the
// program waits for a key, and the key at the latest time. Under a second of CPU (a
// fraction of that in a release build).
TEST(CApiLimits, TheLatestKeyIsReachedInUnderASecond) {
  drops_config config;
  config.size = sizeof config;
  drops_config_default(&config);
  config.keys_closed = 1;
  config.stdout_is_console = 1;
  const RunHandle run(drops_run_create(&config));
  const drops_key key = escape();
  ASSERT_EQ(drops_run_schedule_key(run.get(), DROPS_LATEST_TIME_US, &key), DROPS_OK);
  const std::clock_t start = std::clock();
  ASSERT_EQ(drops_run_advance(run.get(), kInfinity), DROPS_RUN_ENDED);
  const double cpu_seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  EXPECT_GE(drops_run_time_us(run.get()), DROPS_LATEST_TIME_US);
  EXPECT_LT(drops_run_time_us(run.get()), DROPS_LATEST_TIME_US + 1e6);
  EXPECT_EQ(drops_run_exit_code(run.get()), 0);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(cpu_seconds, 1.0);
#endif
  RecordProperty("cpu_seconds", std::to_string(cpu_seconds));
}

}  // namespace
