// SPDX-License-Identifier: MIT
// A run driven through the C API as the browser's page drives it: step by step in virtual
// time, with keys pressed between steps, the frame and samples taken at each stop.
#include "drops/drops.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "machine/clock.h"
#include "session/beeper_renderer.h"

namespace {

struct RunDeleter {
  void operator()(drops_run* run) const { drops_run_destroy(run); }
};
using RunHandle = std::unique_ptr<drops_run, RunDeleter>;

// The headless run of `drops --keys ''` with standard output redirected.
drops_config scripted_config() {
  drops_config config;
  config.size = sizeof config;
  drops_config_default(&config);
  config.keys_closed = 1;
  config.stdout_is_console = 0;
  config.trace = 1;
  return config;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string take_trace(drops_run* run) {
  std::size_t length = 0;
  const char* lines = drops_run_take_trace(run, &length);
  return std::string(lines, length);
}

drops_key key_at(std::uint16_t usage, std::uint32_t modifiers = 0) {
  drops_key key{};
  EXPECT_EQ(drops_key_for_usage(usage, modifiers, &key), 1) << usage;
  return key;
}

constexpr std::uint16_t kUsageEscape = 0x29;

TEST(CApi, StepByStepRunGivesTheWholeRunsTrace) {
  const drops_config config = scripted_config();
  RunHandle run(drops_run_create(&config));
  ASSERT_TRUE(run);
  std::string trace;
  std::uint32_t last_frame = 0;
  // A second of virtual time a step; each stop is at a refresh at or after
  // the time asked for, with that refresh's frame.
  for (double until = 1e6; drops_run_advance(run.get(), until) == DROPS_RUN_SUSPENDED;
       until += 1e6) {
    ASSERT_GE(drops_run_time_us(run.get()), until);
    ASSERT_LT(drops_run_time_us(run.get()), until + 20'000);
    ASSERT_GT(drops_run_frame_number(run.get()), last_frame);
    last_frame = drops_run_frame_number(run.get());
    trace += take_trace(run.get());
  }
  trace += take_trace(run.get());
  EXPECT_TRUE(drops_run_ended(run.get()));
  EXPECT_EQ(drops_run_exit_code(run.get()), 0);
  EXPECT_EQ(drops_run_advance(run.get(), 0), DROPS_RUN_ENDED);

  std::ifstream file(std::string(DROPS_EXPECTED_DIR) + "/full_run.trace.jsonl", std::ios::binary);
  std::stringstream expected_text;
  expected_text << file.rdbuf();
  const std::vector<std::string> expected = lines_of(expected_text.str());
  const std::vector<std::string> lines = lines_of(trace);
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i], expected[i]) << "first difference at line " << i + 1;
  }
}

// The events a caller counts without reading the trace: each is a line of the trace, at
// its time, and the whole run has 395 landings.
TEST(CApi, EventsOfTheWholeRunAreTheTracesLandingsCyclesAndTones) {
  drops_config config = scripted_config();
  config.events = 1;
  RunHandle run(drops_run_create(&config));
  ASSERT_TRUE(run);
  std::vector<drops_event> events;
  std::string trace;
  for (double until = 0; drops_run_advance(run.get(), until) == DROPS_RUN_SUSPENDED; until += 5e6) {
    for (drops_event event; drops_run_take_event(run.get(), &event) == 1;) events.push_back(event);
  }
  for (drops_event event; drops_run_take_event(run.get(), &event) == 1;) events.push_back(event);
  trace = take_trace(run.get());

  std::map<int, int> counts;
  for (const drops_event& event : events) ++counts[event.kind];
  EXPECT_EQ(counts[DROPS_EVENT_LANDING], 395);
  EXPECT_EQ(counts[DROPS_EVENT_CYCLE], 395);
  EXPECT_EQ(counts[DROPS_EVENT_TONE], 395);
  EXPECT_EQ(counts[DROPS_EVENT_ERROR], 1);
  EXPECT_EQ(counts[DROPS_EVENT_END], 1);
  // The same lines as the trace has, the events on or not.
  std::ifstream file(std::string(DROPS_EXPECTED_DIR) + "/full_run.trace.jsonl", std::ios::binary);
  std::stringstream expected;
  expected << file.rdbuf();
  EXPECT_TRUE(trace == expected.str()) << "the trace differs from the golden with events on";
  std::vector<std::string> lines;
  for (const std::string& line : lines_of(trace)) {
    if (line.find("\"ev\":\"drop\"") == std::string::npos &&
        line.find("\"ev\":\"splash\"") == std::string::npos) {
      lines.push_back(line);
    }
  }
  // Each event against its line: a tone line gives a landing and then its tone.
  std::size_t line = 0;
  for (std::size_t i = 0; i < events.size(); ++i, ++line) {
    const drops_event& event = events[i];
    ASSERT_LT(line, lines.size());
    const std::string& text = lines[line];
    const std::string time = "{\"t\":" + std::to_string(static_cast<long long>(event.at_us)) + ",";
    ASSERT_TRUE(text.starts_with(time)) << text << " for event " << i;
    switch (event.kind) {
      case DROPS_EVENT_CYCLE:
        EXPECT_NE(text.find("\"cycle\",\"n\":" + std::to_string(event.number) + ","),
                  std::string::npos)
            << text;
        break;
      case DROPS_EVENT_LANDING:
        ASSERT_EQ(events[i + 1].kind, DROPS_EVENT_TONE);
        --line;  // the tone is the same line
        break;
      case DROPS_EVENT_TONE: {
        std::string fields = "\"tone\",\"n\":" + std::to_string(event.number) +
                             ",\"freq\":" + std::to_string(static_cast<int>(event.value));
        if (event.divisor != 0) {
          fields += ",\"divisor\":" + std::to_string(event.divisor) +
                    ",\"length\":" + std::to_string(event.length);
        }
        EXPECT_NE(text.find(fields + "}"), std::string::npos) << text;
        EXPECT_EQ(events[i - 1].number, event.number);
        break;
      }
      case DROPS_EVENT_ERROR:
        EXPECT_NE(text.find("\"error\",\"code\":" + std::to_string(event.number)),
                  std::string::npos);
        break;
      case DROPS_EVENT_END:
        EXPECT_NE(text.find("\"end\",\"exit\":0"), std::string::npos);
        break;
      default:
        ADD_FAILURE() << "an event of no kind: " << event.kind;
    }
  }
  EXPECT_EQ(line, lines.size());  // every line of those kinds was an event
  EXPECT_EQ(drops_run_take_event(run.get(), nullptr), DROPS_ERROR);
  EXPECT_EQ(drops_run_take_event(nullptr, &events[0]), DROPS_ERROR);
}

TEST(CApi, EscPressedBetweenStepsEndsTheRunAfterTheCycle) {
  drops_config config = scripted_config();
  config.keys_closed = 0;
  RunHandle run(drops_run_create(&config));
  ASSERT_EQ(drops_run_advance(run.get(), 3'000'000), DROPS_RUN_SUSPENDED);
  const drops_key esc = key_at(kUsageEscape);
  drops_run_press_key(run.get(), &esc);
  while (drops_run_advance(run.get(), drops_run_time_us(run.get()) + 100'000) ==
         DROPS_RUN_SUSPENDED) {
  }
  const std::vector<std::string> lines = lines_of(take_trace(run.get()));
  ASSERT_GE(lines.size(), 3u);
  // Seen at the poll after the cycle's fourth splash.
  EXPECT_NE(lines[lines.size() - 3].find(R"("ev":"splash","n":2,"i":4)"), std::string::npos);
  EXPECT_NE(lines[lines.size() - 2].find(R"("ev":"key","key":"1b")"), std::string::npos);
  EXPECT_NE(lines.back().find(R"("ev":"end","exit":0,"reason":"esc")"), std::string::npos)
      << lines.back();
  EXPECT_EQ(take_trace(run.get()), "");
}

TEST(CApi, ScheduledKeysArriveAtTheirVirtualTimes) {
  drops_config config = scripted_config();
  RunHandle run(drops_run_create(&config));
  const drops_key esc = key_at(kUsageEscape);
  drops_run_schedule_key(run.get(), 1'000'000, &esc);
  EXPECT_EQ(drops_run_advance(run.get(), 1e30), DROPS_RUN_ENDED);
  const std::vector<std::string> lines = lines_of(take_trace(run.get()));
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(R"("reason":"esc")"), std::string::npos) << lines.back();
}

// The live keys, to the cycle, replay the run: scheduled at the times they give, the same
// trace follows.
TEST(CApi, LiveKeysReplayTheRunToTheCycle) {
  drops_config config = scripted_config();
  config.keys_closed = 0;
  RunHandle live(drops_run_create(&config));
  ASSERT_EQ(drops_run_advance(live.get(), 1'000'000), DROPS_RUN_SUSPENDED);
  const drops_key a = key_at(0x04);
  ASSERT_EQ(drops_run_press_key(live.get(), &a), DROPS_OK);
  ASSERT_EQ(drops_run_advance(live.get(), 3'000'000), DROPS_RUN_SUSPENDED);
  const drops_key esc = key_at(kUsageEscape);
  ASSERT_EQ(drops_run_press_key(live.get(), &esc), DROPS_OK);
  while (drops_run_advance(live.get(), drops_run_time_us(live.get()) + 100'000) ==
         DROPS_RUN_SUSPENDED) {
  }
  double at_us[4] = {};
  drops_key keys[4] = {};
  ASSERT_EQ(drops_run_live_keys(live.get(), nullptr, nullptr, 0), 2);
  ASSERT_EQ(drops_run_live_keys(live.get(), at_us, keys, 4), 2);
  EXPECT_EQ(keys[0].character, 'a');
  EXPECT_EQ(keys[1].character, 0x1B);
  EXPECT_GE(at_us[0], 1'000'000);
  EXPECT_GE(at_us[1], 3'000'000);
  EXPECT_EQ(drops_run_live_keys(live.get(), nullptr, keys, 1), DROPS_ERROR);

  drops_config replay_config = scripted_config();
  RunHandle replay(drops_run_create(&replay_config));
  for (int i = 0; i < 2; ++i) drops_run_schedule_key(replay.get(), at_us[i], &keys[i]);
  EXPECT_EQ(drops_run_advance(replay.get(), 1e30), DROPS_RUN_ENDED);
  EXPECT_EQ(take_trace(replay.get()), take_trace(live.get()));
}

std::vector<double> foreseen(drops_run* run, int cycles) {
  std::vector<double> times(
      static_cast<std::size_t>(drops_run_foreseen_times(run, cycles, nullptr, 0)));
  EXPECT_EQ(drops_run_foreseen_times(run, cycles, times.data(), static_cast<int>(times.size())),
            static_cast<int>(times.size()));
  return times;
}

// The times of a trace's events of one kind, in microseconds.
std::vector<double> event_times(const std::string& trace, const std::string& event) {
  std::vector<double> times;
  for (const std::string& line : lines_of(trace)) {
    if (line.find("\"ev\":\"" + event + "\"") != std::string::npos) {
      times.push_back(std::floor(std::stod(line.substr(5))));
    }
  }
  return times;
}

std::vector<double> floored(std::vector<double> times) {
  for (double& time : times) time = std::floor(time);
  return times;
}

// The timeline: the whole run foreseen, its 395 landings and cycles those of the golden
// trace; after a key, those of a straight run with that key.
TEST(CApi, TheForeseenRunIsTheStraightRunWithTheKeysSoFar) {
  const std::string golden = [] {
    std::ifstream file(std::string(DROPS_EXPECTED_DIR) + "/full_run.trace.jsonl", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }();
  drops_config config = scripted_config();
  config.keys_closed = 0;
  RunHandle live(drops_run_create(&config));
  ASSERT_EQ(drops_run_advance(live.get(), 100'000'000), DROPS_RUN_SUSPENDED);
  const std::vector<double> landings = foreseen(live.get(), 0);
  ASSERT_EQ(landings.size(), 395u);
  EXPECT_EQ(floored(landings), event_times(golden, "tone"));
  EXPECT_EQ(floored(foreseen(live.get(), 1)), event_times(golden, "cycle"));
  EXPECT_GT(drops_run_foreseen_end_us(live.get()), landings.back());

  // Esc ends the run after this cycle: the timeline follows.
  const drops_key esc = key_at(kUsageEscape);
  ASSERT_EQ(drops_run_press_key(live.get(), &esc), DROPS_OK);
  double esc_at_us = 0;
  drops_key pressed{};
  ASSERT_EQ(drops_run_live_keys(live.get(), &esc_at_us, &pressed, 1), 1);
  drops_config straight_config = scripted_config();
  RunHandle straight(drops_run_create(&straight_config));
  drops_run_schedule_key(straight.get(), esc_at_us, &esc);
  EXPECT_EQ(drops_run_advance(straight.get(), 1e30), DROPS_RUN_ENDED);
  const std::string trace = take_trace(straight.get());
  const std::vector<double> after_key = foreseen(live.get(), 0);
  EXPECT_LT(after_key.size(), 100u);
  EXPECT_EQ(floored(after_key), event_times(trace, "tone"));
  EXPECT_EQ(floored(foreseen(live.get(), 1)), event_times(trace, "cycle"));
  EXPECT_EQ(std::floor(drops_run_foreseen_end_us(live.get())),
            std::floor(drops_run_time_us(straight.get())));
}

// A recording's end@SECONDS: the session ends there, on every replay a seek makes too.
TEST(CApi, TheSessionEndsWhereTheHostSetItsEnd) {
  drops_config config = scripted_config();
  RunHandle run(drops_run_create(&config));
  ASSERT_EQ(drops_run_set_end(run.get(), 2'500'000.125), DROPS_OK);
  EXPECT_EQ(drops_run_set_end(run.get(), -1), DROPS_ERROR);
  ASSERT_EQ(drops_run_advance(run.get(), 2'000'000), DROPS_RUN_SUSPENDED);
  ASSERT_EQ(drops_run_seek_to(run.get(), 0), DROPS_OK);
  while (drops_run_advance(run.get(), 1e30) == DROPS_RUN_SUSPENDED) {
  }
  EXPECT_TRUE(drops_run_ended(run.get()));
  EXPECT_LT(drops_run_time_us(run.get()), 3'000'000);
  const std::vector<std::string> lines = lines_of(take_trace(run.get()));
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(R"("ev":"end")"), std::string::npos) << lines.back();
}

TEST(CApi, SamplesFollowVirtualTimeAndTheFrameShowsTheScreen) {
  drops_config config = scripted_config();
  RunHandle run(drops_run_create(&config));
  std::uint64_t samples = 0;
  bool sound = false;
  for (double until = 1e5; until <= 6e6; until += 1e5) {
    ASSERT_EQ(drops_run_advance(run.get(), until), DROPS_RUN_SUSPENDED);
    std::size_t count = 0;
    const std::int16_t* taken = drops_run_take_samples(run.get(), &count);
    for (std::size_t i = 0; i < count; ++i) sound = sound || taken[i] != 0;
    samples += count;
    // Every sample due before the stop (the stop's time is in whole microseconds).
    const std::uint64_t due = drops::session::BeeperRenderer::samples_before(
        static_cast<std::uint64_t>(drops_run_time_us(run.get())) *
        drops::machine::kCyclesPerMicrosecond);
    ASSERT_GE(samples, due);
    ASSERT_LE(samples, due + 1);
  }
  EXPECT_TRUE(sound) << "the first landing's tone comes within six seconds";
}

TEST(CApi, FrameIsTheScreenAtTheStop) {
  drops_config config = scripted_config();
  RunHandle run(drops_run_create(&config));
  EXPECT_EQ(drops_run_frame_number(run.get()), 0u);
  ASSERT_EQ(drops_run_advance(run.get(), 2'000'000), DROPS_RUN_SUSPENDED);
  // The prompt on the bottom row (until the first splash): some of its pixels are lit.
  const std::uint8_t* frame = drops_run_frame_rgba(run.get());
  int lit = 0;
  for (int y = 384; y < 400; ++y) {
    for (int x = 0; x < DROPS_FRAME_WIDTH; ++x) {
      const std::uint8_t* pixel = frame + 4 * (y * DROPS_FRAME_WIDTH + x);
      ASSERT_EQ(pixel[3], 255);
      lit += pixel[0] + pixel[1] + pixel[2] > 0;
    }
  }
  EXPECT_GT(lit, 0);

  // The picture changes as the drop falls, and only then.
  const std::uint32_t changes = drops_run_picture_changes(run.get());
  EXPECT_GE(changes, 1u);
  ASSERT_EQ(drops_run_advance(run.get(), 2'100'000), DROPS_RUN_SUSPENDED);
  EXPECT_GT(drops_run_picture_changes(run.get()), changes);

  // Where the picture changed: all of it from one never given, the falling drop's band
  // from the one before, nothing from itself.
  std::uint32_t rect[4] = {9, 9, 9, 9};
  ASSERT_EQ(drops_run_frame_changed(run.get(), UINT32_MAX, rect), DROPS_OK);
  EXPECT_THAT(rect, testing::ElementsAre(0, 0, 640, 400));
  drops_run_frame_rgba(run.get());
  ASSERT_EQ(drops_run_frame_changed(run.get(), changes, rect), DROPS_OK);
  EXPECT_GT(rect[2] * rect[3], 0u);
  EXPECT_LT(rect[2] * rect[3], 640u * 400 / 4);
  EXPECT_LE(rect[0] + rect[2], 640u);
  EXPECT_LE(rect[1] + rect[3], 400u);
  ASSERT_EQ(drops_run_frame_changed(run.get(), drops_run_picture_changes(run.get()), rect),
            DROPS_OK);
  EXPECT_EQ(rect[2], 0u);
  EXPECT_EQ(rect[3], 0u);
}

TEST(CApi, DestroyingARunInTheMiddleUnwindsIt) {
  drops_config config = scripted_config();
  config.keys_closed = 0;
  drops_run* run = drops_run_create(&config);
  ASSERT_EQ(drops_run_advance(run, 2'500'000), DROPS_RUN_SUSPENDED);
  drops_run_destroy(run);                        // no leak, no hang (the sanitized build checks)
  drops_run_destroy(drops_run_create(&config));  // never started
}

TEST(CApi, RefusesMachinesItDoesNotRun) {
  drops_config config;
  config.size = sizeof config;
  drops_config_default(&config);
  EXPECT_EQ(config.text_lines, 25);
  EXPECT_EQ(config.colours, 16);
  EXPECT_EQ(config.dos_version, 500);
  for (const auto& change : std::vector<void (*)(drops_config&)>{
           [](drops_config& c) { c.text_lines = 24; }, [](drops_config& c) { c.colours = 4; },
           [](drops_config& c) { c.timer_clock_hz = 1'000'000; },
           [](drops_config& c) { c.dos_version = -1; }}) {
    drops_config bad = config;
    change(bad);
    EXPECT_EQ(drops_run_create(&bad), nullptr);
  }
  EXPECT_EQ(drops_run_create(nullptr), nullptr);
}

TEST(CApi, HotkeysByUsageComeFromTheWindowsTable) {
  constexpr std::uint32_t kCtrlAlt = DROPS_MOD_CTRL | DROPS_MOD_ALT;
  EXPECT_EQ(drops_hotkey_for_usage(0x28, DROPS_MOD_ALT), DROPS_HOTKEY_FULLSCREEN);  // Enter
  EXPECT_EQ(drops_hotkey_for_usage(0x16, kCtrlAlt), DROPS_HOTKEY_SCREENSHOT);       // S
  EXPECT_EQ(drops_hotkey_for_usage(0x16, kCtrlAlt | DROPS_MOD_SHIFT), DROPS_HOTKEY_SCREENSHOT);
  EXPECT_EQ(drops_hotkey_for_usage(0x13, kCtrlAlt), DROPS_HOTKEY_PAUSE);      // P
  EXPECT_EQ(drops_hotkey_for_usage(0x48, 0), DROPS_HOTKEY_PAUSE);             // Pause
  EXPECT_EQ(drops_hotkey_for_usage(0x19, kCtrlAlt), DROPS_HOTKEY_RECORDING);  // V
  EXPECT_EQ(drops_hotkey_for_usage(0x16, DROPS_MOD_ALT), DROPS_HOTKEY_NONE);  // GRPH+S
  EXPECT_EQ(drops_hotkey_for_usage(0x28, 0), DROPS_HOTKEY_NONE);              // Return
}

TEST(CApi, KeysByUsageComeFromTheWindowsTable) {
  drops_key key{};
  ASSERT_EQ(drops_key_for_usage(0x04, DROPS_MOD_SHIFT, &key), 1);  // A
  EXPECT_EQ(key.character, 'A');
  ASSERT_EQ(drops_key_for_usage(0x04, DROPS_MOD_SHIFT | DROPS_MOD_CAPS_LOCK, &key), 1);
  EXPECT_EQ(key.character, 'a');
  ASSERT_EQ(drops_key_for_usage(0x1F, DROPS_MOD_SHIFT | DROPS_MOD_CTRL, &key), 1);  // 2
  EXPECT_EQ(key.character, '@');
  EXPECT_TRUE(key.ctrl);
  ASSERT_EQ(drops_key_for_usage(0x3B, DROPS_MOD_SHIFT, &key), 1);  // F2
  EXPECT_EQ(key.key, DROPS_KEY_FUNCTION);
  EXPECT_EQ(key.number, 2);
  EXPECT_TRUE(key.shift);
  // A Japanese keyboard's 変換 and 無変換 are XFER and NFER, which a run takes.
  ASSERT_EQ(drops_key_for_usage(0x8A, DROPS_MOD_ALT, &key), 1);
  EXPECT_EQ(key.key, DROPS_KEY_XFER);
  EXPECT_TRUE(key.grph);
  ASSERT_EQ(drops_key_for_usage(0x8B, 0, &key), 1);
  EXPECT_EQ(key.key, DROPS_KEY_NFER);
  const drops_config config = scripted_config();
  RunHandle run(drops_run_create(&config));
  EXPECT_EQ(drops_run_schedule_key(run.get(), 1e6, &key), DROPS_OK);
  EXPECT_EQ(drops_key_for_usage(0x45, 0, &key), 0);  // F12: the PC-98 has none
  EXPECT_EQ(drops_key_for_usage(0xE0, 0, &key), 0);  // Left Ctrl alone types nothing
}

}  // namespace

namespace {

// Every call that takes a run refuses what is no run, and bad numbers and pointers, with
// its documented answer, touching nothing (the sanitizers watch every call).
TEST(CApi, BadCallsAreRefusedWithTheirDocumentedAnswer) {
  const drops_config config = scripted_config();
  RunHandle live(drops_run_create(&config));  // first: the destroyed one's memory stays free
  drops_run* run = live.get();
  drops_run* destroyed = drops_run_create(&config);
  ASSERT_NE(destroyed, nullptr);
  drops_run_destroy(destroyed);
  drops_run_destroy(destroyed);  // twice: nothing
  drops_run_destroy(nullptr);
  const drops_key key = key_at(0x04);
  drops_key bad_key = key;
  bad_key.key = 200;
  drops_state state{};
  std::size_t count = 99;
  for (drops_run* bad : {static_cast<drops_run*>(nullptr), destroyed}) {
    EXPECT_EQ(drops_run_advance(bad, 1e6), DROPS_ERROR);
    EXPECT_EQ(drops_run_press_key(bad, &key), DROPS_ERROR);
    EXPECT_EQ(drops_run_schedule_key(bad, 0, &key), DROPS_ERROR);
    EXPECT_EQ(drops_run_set_held(bad, 0), DROPS_ERROR);
    EXPECT_EQ(drops_run_request_end(bad), DROPS_ERROR);
    EXPECT_EQ(drops_run_set_pause_on_focus_loss(bad, 1), DROPS_ERROR);
    EXPECT_EQ(drops_run_set_focused(bad, 0), DROPS_ERROR);
    EXPECT_EQ(drops_run_ended(bad), DROPS_ERROR);
    EXPECT_EQ(drops_run_exit_code(bad), DROPS_ERROR);
    EXPECT_EQ(drops_run_time_us(bad), -1);
    EXPECT_EQ(drops_run_frame_rgba(bad), nullptr);
    EXPECT_EQ(drops_run_frame_number(bad), 0u);
    EXPECT_EQ(drops_run_picture_changes(bad), 0u);
    std::uint32_t rect[4] = {};
    EXPECT_EQ(drops_run_frame_changed(bad, 0, rect), DROPS_ERROR);
    EXPECT_EQ(drops_run_take_samples(bad, &count), nullptr);
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_EQ(drops_run_take_sound(bad, &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(drops_run_take_trace(bad, &count), nullptr);
    EXPECT_EQ(drops_run_use_hotkey(bad, DROPS_HOTKEY_PAUSE), DROPS_ERROR);
    EXPECT_EQ(drops_run_set_paused(bad, 1), DROPS_ERROR);
    EXPECT_EQ(drops_run_set_speed(bad, 2), DROPS_ERROR);
    EXPECT_EQ(drops_run_seek_to(bad, 0), DROPS_ERROR);
    EXPECT_EQ(drops_run_state(bad, &state), DROPS_ERROR);
    EXPECT_EQ(drops_run_take_landing(bad), DROPS_ERROR);
    EXPECT_EQ(drops_run_paced_target_us(bad, 0), -1);
    EXPECT_EQ(drops_run_next_refresh_wall_us(bad, 0), -1);
  }
  // Bad numbers and pointers on a good run.
  for (const double time : {std::nan(""), -1.0, static_cast<double>(-INFINITY)}) {
    EXPECT_EQ(drops_run_advance(run, time), DROPS_ERROR) << time;
    EXPECT_EQ(drops_run_schedule_key(run, time, &key), DROPS_ERROR) << time;
    EXPECT_EQ(drops_run_seek_to(run, time), DROPS_ERROR) << time;
  }
  EXPECT_EQ(drops_run_seek_to(run, INFINITY), DROPS_ERROR);
  EXPECT_EQ(drops_run_schedule_key(run, INFINITY, &key), DROPS_ERROR);
  for (const double speed : {0.0, -1.0, std::nan("")}) {
    EXPECT_EQ(drops_run_set_speed(run, speed), DROPS_ERROR) << speed;
  }
  EXPECT_EQ(drops_run_press_key(run, nullptr), DROPS_ERROR);
  EXPECT_EQ(drops_run_press_key(run, &bad_key), DROPS_ERROR);
  bad_key.key = DROPS_KEY_NFER + 1;  // the first number past the last key
  EXPECT_EQ(drops_run_press_key(run, &bad_key), DROPS_ERROR);
  EXPECT_EQ(drops_run_take_trace(run, nullptr), nullptr);
  EXPECT_EQ(drops_run_state(run, nullptr), DROPS_ERROR);
  EXPECT_EQ(drops_run_use_hotkey(run, DROPS_HOTKEY_NONE), DROPS_ERROR);
  EXPECT_EQ(drops_run_use_hotkey(run, 1000), DROPS_ERROR);
  EXPECT_EQ(drops_run_use_hotkey(run, DROPS_HOTKEY_MUTE), DROPS_IGNORED);  // the front end's
  EXPECT_EQ(drops_run_paced_target_us(run, std::nan("")), -1);
  EXPECT_EQ(drops_run_next_refresh_wall_us(run, INFINITY), -1);
  EXPECT_EQ(drops_key_for_usage(0x04, 0, nullptr), 0);
  EXPECT_EQ(drops_run_create(nullptr), nullptr);
  drops_config_default(nullptr);
  // None of that moved the run: it still runs as it should, and +infinity runs to its end.
  EXPECT_EQ(drops_run_time_us(run), 0);
  EXPECT_EQ(drops_run_advance(run, INFINITY), DROPS_RUN_ENDED);
  EXPECT_EQ(drops_run_exit_code(run), 0);
}

// A front end's loop on a clock of its own: advance to the paced target, then sleep until
// the next refresh is due. Each wake shows one refresh more, and virtual time keeps to the
// wall's; paused, nothing is due.
TEST(CApi, APacedLoopWakesOnceForEachRefresh) {
  drops_config config = scripted_config();
  RunHandle run(drops_run_create(&config));
  const double start = 5e9;
  double wall = start;
  int wakes = 0;
  while (drops_run_frame_number(run.get()) < 200 && wakes < 1000) {
    ++wakes;
    ASSERT_EQ(drops_run_advance(run.get(), drops_run_paced_target_us(run.get(), wall)),
              DROPS_RUN_SUSPENDED);
    const double due = drops_run_next_refresh_wall_us(run.get(), wall);
    ASSERT_GE(due, wall);
    ASSERT_LE(due - wall, 2 * 17'800) << "a refresh lasts 17.7 ms, and the run keeps one ahead";
    wall = due;
  }
  EXPECT_LE(wakes, 202);
  EXPECT_NEAR(drops_run_time_us(run.get()), wall - start, 20'000);
  ASSERT_EQ(drops_run_set_paused(run.get(), 1), DROPS_OK);
  EXPECT_EQ(drops_run_next_refresh_wall_us(run.get(), wall), INFINITY);
}

// The player through the C API: pause, step, seeks and their landings.
// The focus pause: only with its setting on, only a run that is going, and never over a
// person's own pause or going on.
TEST(CApi, TheRunPausesWhileTheFocusIsAwayWhenSetAndAPersonsChoiceStands) {
  const drops_config config = scripted_config();
  RunHandle run(drops_run_create(&config));
  drops_run* r = run.get();
  const auto paused = [r] {
    drops_state state{};
    drops_run_state(r, &state);
    return state.paused == 1;
  };
  ASSERT_EQ(drops_run_advance(r, 1e6), DROPS_RUN_SUSPENDED);
  // Off (the default): the focus changes nothing.
  EXPECT_EQ(drops_run_set_focused(r, 0), DROPS_IGNORED);
  EXPECT_FALSE(paused());
  EXPECT_EQ(drops_run_set_focused(r, 1), DROPS_IGNORED);
  ASSERT_EQ(drops_run_set_pause_on_focus_loss(r, 1), DROPS_OK);
  // Away: paused, and virtual time stands; back: it goes on.
  EXPECT_EQ(drops_run_set_focused(r, 0), DROPS_OK);
  EXPECT_TRUE(paused());
  const double at = drops_run_time_us(r);
  drops_run_advance(r, 3e6);
  EXPECT_EQ(drops_run_time_us(r), at);
  EXPECT_EQ(drops_run_set_focused(r, 0), DROPS_IGNORED);  // away twice: one pause
  EXPECT_EQ(drops_run_set_focused(r, 1), DROPS_OK);
  EXPECT_FALSE(paused());
  EXPECT_EQ(drops_run_set_focused(r, 1), DROPS_IGNORED);
  // Let go on by hand while away: back, it stays going; paused by hand before, it stays
  // paused through the focus going and coming.
  EXPECT_EQ(drops_run_set_focused(r, 0), DROPS_OK);
  drops_run_set_paused(r, 0);
  EXPECT_EQ(drops_run_set_focused(r, 1), DROPS_IGNORED);
  EXPECT_FALSE(paused());
  ASSERT_EQ(drops_run_use_hotkey(r, DROPS_HOTKEY_PAUSE), DROPS_OK);
  EXPECT_EQ(drops_run_set_focused(r, 0), DROPS_IGNORED);
  EXPECT_EQ(drops_run_set_focused(r, 1), DROPS_IGNORED);
  EXPECT_TRUE(paused());
  // Paused by the focus, then paused by hand: the person's pause stands when it comes back.
  drops_run_set_paused(r, 0);
  EXPECT_EQ(drops_run_set_focused(r, 0), DROPS_OK);
  ASSERT_EQ(drops_run_use_hotkey(r, DROPS_HOTKEY_PAUSE), DROPS_OK);  // goes on
  ASSERT_EQ(drops_run_use_hotkey(r, DROPS_HOTKEY_PAUSE), DROPS_OK);  // paused again
  EXPECT_EQ(drops_run_set_focused(r, 1), DROPS_IGNORED);
  EXPECT_TRUE(paused());
  // Set off while paused by the focus: the pause is still the focus's to end.
  drops_run_set_paused(r, 0);
  EXPECT_EQ(drops_run_set_focused(r, 0), DROPS_OK);
  ASSERT_EQ(drops_run_set_pause_on_focus_loss(r, 0), DROPS_OK);
  EXPECT_EQ(drops_run_set_focused(r, 1), DROPS_OK);
  EXPECT_FALSE(paused());
}

TEST(CApi, ThePlayerPausesStepsAndSeeksBoundedByTheEnd) {
  drops_config config = scripted_config();
  config.keys_closed = 0;
  config.stdout_is_console = 1;
  RunHandle run(drops_run_create(&config));
  ASSERT_EQ(drops_run_advance(run.get(), 2e6), DROPS_RUN_SUSPENDED);
  ASSERT_EQ(drops_run_use_hotkey(run.get(), DROPS_HOTKEY_PAUSE), DROPS_OK);
  const double at = drops_run_time_us(run.get());
  drops_run_advance(run.get(), 9e6);
  EXPECT_EQ(drops_run_time_us(run.get()), at);
  drops_run_use_hotkey(run.get(), DROPS_HOTKEY_STEP);
  drops_run_advance(run.get(), 9e6);
  EXPECT_GT(drops_run_time_us(run.get()), at);
  EXPECT_LT(drops_run_time_us(run.get()), at + 20'000);
  drops_state state{};
  ASSERT_EQ(drops_run_state(run.get(), &state), DROPS_OK);
  EXPECT_EQ(state.paused, 1);
  EXPECT_EQ(state.cycle, 1);
  // Past the end: lands at the key prompt, which a key still answers.
  ASSERT_EQ(drops_run_seek_to(run.get(), 800e6), DROPS_OK);
  for (int call = 0; call < 30 && drops_run_take_landing(run.get()) == DROPS_LANDED_NONE; ++call) {
    drops_run_advance(run.get(), INFINITY);
  }
  ASSERT_EQ(drops_run_state(run.get(), &state), DROPS_OK);
  EXPECT_EQ(state.seeking, 0);
  EXPECT_EQ(state.awaiting_key, 1);
  drops_run_set_paused(run.get(), 0);
  const drops_key a = key_at(0x04);
  EXPECT_EQ(drops_run_press_key(run.get(), &a), DROPS_OK);
  EXPECT_EQ(drops_run_advance(run.get(), INFINITY), DROPS_RUN_ENDED);
}

}  // namespace
