// SPDX-License-Identifier: MIT
// The C API (drops/drops.h) driven by random sequences of well-formed calls, as a front end
// makes them: runs created on every machine the configuration allows (and refused on
// others), keys scheduled and pressed (from the key table by USB usage, or any key the
// keyboard has), modifiers held, advances by random steps and by a paced loop on a clock
// of its own, the player (pause, speeds, hotkeys, seeks), frames with where they changed,
// samples and traces taken, ends requested, runs destroyed at any point; and bad calls among them
// (null pointers, times that are no number, negative or infinite, keys the keyboard lacks, a
// destroyed run), each of which must be refused and change nothing. Each call must keep
// what drops.h promises; the same calls on a second run must give the same frames,
// samples and trace.
// Anything else aborts, for the fuzzer to report. Shared by the fuzz target and the
// regression tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "drops/drops.h"
#include "fuzz_input.h"
#include "machine/keyboard.h"
#include "machine/shift_jis.h"

namespace drops::fuzz {

[[noreturn]] inline void api_fault(const char* what) {
  std::fprintf(stderr, "fuzz fault: %s\n", what);
  std::abort();
}

// The most virtual time one input may ask for, so that an input takes a fraction of a
// second (the whole run, 712 s, is the command-line target's to reach).
constexpr double kMostMicroseconds = 40e6;

// What a run gave back, to compare two runs of the same calls.
struct ApiRunRecord {
  std::vector<std::uint32_t> frame_numbers;
  std::vector<std::uint32_t> frame_sums;
  std::vector<std::int16_t> samples;
  std::string trace;
  int exit_code = -1;
  bool operator==(const ApiRunRecord&) const = default;
};

inline drops_config config_from(FuzzInput& in, bool& valid) {
  drops_config config;
  config.size = sizeof config;
  drops_config_default(&config);
  const std::uint8_t choice = in.byte();
  valid = true;
  config.text_lines = choice & 1 ? 20 : 25;
  config.colours = choice & 2 ? 8 : 16;
  config.timer_clock_hz = choice & 4 ? 1'996'800 : 2'457'600;
  config.stdin_is_console = (choice >> 3) & 1;
  config.stdout_is_console = (choice >> 4) & 1;
  config.keys_closed = (choice >> 5) & 1;
  config.trace = (choice >> 6) & 1 ? 0 : 1;
  config.events = config.trace;  // the events with the trace, to check the one by the other
  static constexpr int kVersions[] = {500, 330, 210, 209, 200, 199, 100, 620, 1000, 2000};
  config.dos_version = kVersions[in.byte() % std::size(kVersions)];
  // Older than 2.00 the version cannot be told: refused, as on the command line.
  if (config.dos_version < 200) valid = false;
  if (choice & 0x80) {
    // A configuration drops does not run: refused with no run made.
    valid = false;
    switch (in.byte() % 4) {
      case 0:
        config.text_lines = static_cast<int>(in.int32()) | 1;
        valid = config.text_lines == 25;  // an odd draw that is valid after all
        break;
      case 1:
        config.colours = 4;
        break;
      case 2:
        config.timer_clock_hz = in.uint32() | 3;
        break;
      default:
        config.dos_version = -1 - static_cast<int>(in.uint16());
        break;
    }
  }
  return config;
}

// A key the keyboard has: from the key table, or made directly.
inline bool key_from(FuzzInput& in, drops_key& key) {
  const std::uint8_t kind = in.byte();
  if (kind < 160) {
    const std::uint16_t usage = in.byte();
    return drops_key_for_usage(usage, in.byte() & 0x0F, &key) == 1;
  }
  key = drops_key{};
  const std::uint8_t modifiers = in.byte();
  key.grph = modifiers & 1;
  key.ctrl = (modifiers >> 1) & 1;
  switch (kind % 3) {
    case 0:
      key.key = DROPS_KEY_CHARACTER;
      key.character = in.byte();
      if (machine::is_shift_jis_lead(key.character) && (modifiers & 4)) {
        key.trail = static_cast<std::uint8_t>(0x40 + in.byte() % (0xFD - 0x40));
      }
      break;
    case 1:
      key.key = DROPS_KEY_FUNCTION;
      key.number = static_cast<std::uint8_t>(1 + in.byte() % 10);
      key.shift = (modifiers >> 2) & 1;
      break;
    default:
      key.key = static_cast<std::uint8_t>(static_cast<int>(machine::Key::kUp) +
                                          in.byte() % (static_cast<int>(machine::Key::kNfer) -
                                                       static_cast<int>(machine::Key::kUp) + 1));
      break;
  }
  return true;
}

// A call the API must refuse, with DROPS_ERROR or what drops.h gives for it, leaving the
// run as it was.
inline void bad_call(FuzzInput& in, drops_run* run, std::uint8_t what) {
  const double time = drops_run_time_us(run);
  const double nan = __builtin_nan(""), infinity = __builtin_inf();
  static constexpr double kBadTimes[] = {-1.0, -1e300, 0.0, 0.0};  // the zeros become NaN, -inf
  double bad_time = kBadTimes[what % 4];
  if (what % 4 == 2) bad_time = nan;
  if (what % 4 == 3) bad_time = -infinity;
  drops_key key{};
  key_from(in, key);
  drops_key no_key = key;
  if (what & 0x10) {
    no_key.key =
        static_cast<std::uint8_t>(static_cast<int>(machine::Key::kNfer) + 1 + in.byte() % 100);
  } else {
    no_key = drops_key{};
    no_key.key = DROPS_KEY_FUNCTION;
    no_key.number = static_cast<std::uint8_t>(what & 0x20 ? 0 : 11);
  }
  std::size_t count = 7;
  bool refused = true;
  switch (what % 12) {
    case 0:
      refused = drops_run_advance(run, bad_time) == DROPS_ERROR;
      break;
    case 1:
      refused = drops_run_advance(nullptr, 1e6) == DROPS_ERROR;
      break;
    case 2:
      refused = drops_run_schedule_key(run, bad_time, &key) == DROPS_ERROR;
      break;
    case 3:
      refused = drops_run_schedule_key(run, 1e6, nullptr) == DROPS_ERROR;
      break;
    case 4:
      refused = drops_run_schedule_key(run, 1e6, &no_key) == DROPS_ERROR;
      break;
    case 5:
      refused = drops_run_press_key(run, nullptr) == DROPS_ERROR;
      break;
    case 6:
      refused = drops_run_press_key(run, &no_key) == DROPS_ERROR;
      break;
    case 7:
      refused = drops_run_take_samples(run, nullptr) == nullptr;
      break;
    case 8:
      refused = drops_run_take_samples(nullptr, &count) == nullptr && count == 0;
      break;
    case 9:
      refused = drops_run_take_trace(nullptr, &count) == nullptr && count == 0;
      break;
    case 10:
      refused = drops_run_frame_rgba(nullptr) == nullptr && drops_run_time_us(nullptr) == -1;
      break;
    default:
      refused = drops_run_set_held(nullptr, 0) == DROPS_ERROR &&
                drops_run_request_end(nullptr) == DROPS_ERROR;
      break;
  }
  if (!refused) api_fault("a bad call that was not refused");
  if (drops_run_time_us(run) != time) api_fault("a bad call that moved the run");
}

// After drops_run_destroy: the handle is refused by every call, and destroying it again
// does nothing.
inline void check_dead_handle(drops_run* dead) {
  std::size_t count = 7;
  if (drops_run_advance(dead, 1e6) != DROPS_ERROR || drops_run_time_us(dead) != -1 ||
      drops_run_frame_rgba(dead) != nullptr || drops_run_take_samples(dead, &count) != nullptr ||
      count != 0 || drops_run_request_end(dead) != DROPS_ERROR) {
    api_fault("a destroyed run still answered");
  }
  drops_run_destroy(dead);
}

// The frame a front end keeps, and the picture number it is of: each new frame may differ
// from it only inside the rectangle drops_run_frame_changed gives.
struct KeptFrame {
  std::vector<std::uint8_t> rgba;
  std::uint32_t picture = UINT32_MAX;  // none yet
};

inline void check_changed_rectangle(drops_run* run, const std::uint8_t* frame, KeptFrame& kept) {
  std::uint32_t rect[4] = {};
  if (drops_run_frame_changed(run, kept.picture, rect) != DROPS_OK)
    api_fault("no changed rectangle");
  if (rect[0] + rect[2] > DROPS_FRAME_WIDTH || rect[1] + rect[3] > DROPS_FRAME_HEIGHT ||
      (rect[2] == 0) != (rect[3] == 0)) {
    api_fault("a changed rectangle outside the frame");
  }
  constexpr std::size_t kBytes = std::size_t{4} * DROPS_FRAME_WIDTH * DROPS_FRAME_HEIGHT;
  if (!kept.rgba.empty()) {
    for (std::uint32_t y = 0; y < DROPS_FRAME_HEIGHT; ++y) {
      for (std::uint32_t x = 0; x < DROPS_FRAME_WIDTH; ++x) {
        const std::size_t at = 4 * (std::size_t{y} * DROPS_FRAME_WIDTH + x);
        const bool inside =
            x >= rect[0] && x < rect[0] + rect[2] && y >= rect[1] && y < rect[1] + rect[3];
        if (!inside && std::memcmp(frame + at, kept.rgba.data() + at, 4) != 0) {
          api_fault("a pixel changed outside the changed rectangle");
        }
      }
    }
  } else if (rect[2] != DROPS_FRAME_WIDTH || rect[3] != DROPS_FRAME_HEIGHT) {
    api_fault("a first frame that is not changed all over");
  }
  kept.rgba.assign(frame, frame + kBytes);
  kept.picture = drops_run_picture_changes(run);
}

// The player's calls as a front end makes them: pause, speeds, hotkeys, fast-forward, seeks.
// Whether the call may have moved the run back (a seek or a restart) goes to `seeked`.
inline void player_call(FuzzInput& in, drops_run* run, bool& seeked) {
  static constexpr double kSpeeds[] = {0.25, 0.5, 1, 2, 4, 16, 64, __builtin_inf()};
  const std::uint8_t what = in.byte();
  switch (what % 5) {
    case 0:
      if (drops_run_set_paused(run, what & 8) != DROPS_OK) api_fault("pause refused");
      break;
    case 1:
      if (drops_run_set_speed(run, kSpeeds[(what >> 3) % std::size(kSpeeds)]) != DROPS_OK) {
        api_fault("a speed refused");
      }
      break;
    case 2: {
      const int hotkey = 1 + (what >> 3) % DROPS_HOTKEY_KEYS;
      const int said = drops_run_use_hotkey(run, hotkey);
      if (said != DROPS_OK && said != DROPS_IGNORED) api_fault("a hotkey refused");
      seeked = true;
      break;
    }
    case 3:
      drops_run_set_fast_forward(run, what & 8);
      break;
    default: {
      // After the end a seek says there is nothing to seek in.
      const int said = drops_run_seek_to(run, static_cast<double>(in.uint32() % 40'000'000));
      if (said != (drops_run_ended(run) ? DROPS_IGNORED : DROPS_OK)) api_fault("a seek refused");
      seeked = true;
      break;
    }
  }
  drops_state state{};
  if (drops_run_state(run, &state) != DROPS_OK) api_fault("no state");
  if (state.ended != drops_run_ended(run)) api_fault("a state that is not the run's");
}

// A front end's loop on its own clock for a few wakes: advance to the paced target, then
// sleep until the next refresh is due, which is never before now.
inline void paced_wakes(FuzzInput& in, drops_run* run, double& wall_us) {
  const int wakes = 1 + in.byte() % 8;
  for (int wake = 0; wake < wakes; ++wake) {
    const double target = drops_run_paced_target_us(run, wall_us);
    if (target < 0) api_fault("no paced target");
    drops_run_advance(run, std::min(target, kMostMicroseconds));
    const double due = drops_run_next_refresh_wall_us(run, wall_us);
    drops_state state{};
    drops_run_state(run, &state);
    if (due < wall_us) api_fault("a refresh due before now");
    if ((state.paused || state.ended) != (due == __builtin_inf())) {
      api_fault("nothing due unless paused or ended");
    }
    wall_us = due == __builtin_inf() ? wall_us + 10'000 : due;
  }
}

// One run of the calls in `bytes`; what it gave back goes to `record`.
inline void run_api_calls(std::span<const std::uint8_t> bytes, ApiRunRecord& record) {
  FuzzInput in(bytes);
  bool valid = true;
  const drops_config config = config_from(in, valid);
  drops_run* run = drops_run_create(&config);
  if (!valid) {
    if (run) api_fault("a configuration drops does not run made a run");
    return;
  }
  if (!run) api_fault("a configuration drops runs made no run");
  double asked = 0;
  bool advanced = false;
  bool seeked = false;  // virtual time may go back from then on
  double wall_us = 1e9;
  KeptFrame kept;
  for (int call = 0; call < 200 && !in.empty(); ++call) {
    const double before = drops_run_time_us(run);
    drops_state state{};
    drops_run_state(run, &state);
    switch (in.byte() % 12) {
      case 0: {
        drops_key key;
        const double at = static_cast<double>(in.uint32() % 20'000'000);
        if (key_from(in, key)) drops_run_schedule_key(run, at, &key);
        break;
      }
      case 1: {
        drops_key key;
        if (key_from(in, key)) drops_run_press_key(run, &key);
        break;
      }
      case 2:
        drops_run_set_held(run, in.byte());
        break;
      case 3:
      case 4: {
        // Steps from within a refresh to two seconds; now and then up to half a minute.
        const std::uint16_t step = in.uint16();
        const double until =
            drops_run_time_us(run) + (step & 0x8000 ? (step & 0x7FFF) * 1'000.0 : step * 30.0);
        if (until > kMostMicroseconds) break;
        const int said = drops_run_advance(run, until);
        advanced = true;
        asked = until;
        if (said == DROPS_RUN_SUSPENDED) {
          if (drops_run_ended(run)) api_fault("suspended yet ended");
          // Paused, nothing runs; a seek gives control back on its way.
          if (!state.paused && !state.seeking && !seeked && drops_run_time_us(run) < until) {
            api_fault("suspended before the time asked for");
          }
        } else if (said == DROPS_RUN_ENDED) {
          if (!drops_run_ended(run)) api_fault("ended yet not ended");
        } else {
          api_fault("advance said neither ended nor suspended");
        }
        break;
      }
      case 5: {
        const std::uint8_t* frame = drops_run_frame_rgba(run);
        if (!frame) api_fault("no frame");
        const std::uint32_t number = drops_run_frame_number(run);
        // A frame already looked at is the same frame (the whole picture is costly to read).
        if (record.frame_numbers.empty() || record.frame_numbers.back() != number) {
          std::uint32_t sum = 0;
          for (std::size_t i = 0; i < std::size_t{DROPS_FRAME_WIDTH} * DROPS_FRAME_HEIGHT; ++i) {
            if (frame[4 * i + 3] != 255) api_fault("a pixel that is not opaque");
            sum = sum * 31 + frame[4 * i] + frame[4 * i + 1] * 7u + frame[4 * i + 2] * 13u;
          }
          record.frame_numbers.push_back(number);
          record.frame_sums.push_back(sum);
        }
        check_changed_rectangle(run, frame, kept);
        break;
      }
      case 6: {
        std::size_t count = 1;
        const std::int16_t* samples = drops_run_take_samples(run, &count);
        if (count > 0 && !samples) api_fault("samples counted but none given");
        // No more than the virtual time since the run's start holds (a seek moves the
        // samples' time on, not back).
        if (!seeked &&
            static_cast<double>(record.samples.size() + count) >
                drops_run_time_us(run) * static_cast<double>(DROPS_SAMPLE_RATE_HZ) / 1e6 + 2) {
          api_fault("more samples than the time holds");
        }
        record.samples.insert(record.samples.end(), samples, samples + count);
        break;
      }
      case 7: {
        std::size_t length = 1;
        const char* text = drops_run_take_trace(run, &length);
        if (length > 0 && !text) api_fault("a trace counted but none given");
        if (!config.trace && length != 0) api_fault("a trace that was not asked for");
        if (length > 0 && text[length - 1] != '\n') api_fault("a trace line without its end");
        record.trace.append(text ? text : "", length);
        // The events are kept only when asked for, each of a known kind, within the run's
        // time (before any seek moved it back).
        for (drops_event event{}; drops_run_take_event(run, &event) == 1;) {
          if (!config.events) api_fault("an event that was not asked for");
          if (event.kind < DROPS_EVENT_CYCLE || event.kind > DROPS_EVENT_END) {
            api_fault("an event of no kind");
          }
          if (event.at_us < 0 || (!seeked && event.at_us > drops_run_time_us(run))) {
            api_fault("an event outside the run's time");
          }
        }
        break;
      }
      case 8:
        drops_run_request_end(run);
        break;
      case 9:
        player_call(in, run, seeked);
        break;
      case 10:
        paced_wakes(in, run, wall_us);
        advanced = true;
        break;
      default: {
        const std::uint8_t what = in.byte();
        if (what < 16) {
          // Destroyed while it may still be going; the handle is refused from then on.
          drops_run_destroy(run);
          check_dead_handle(run);
          return;
        }
        if (what < 96) bad_call(in, run, what);
        break;
      }
    }
    if (!seeked && drops_run_time_us(run) < before) api_fault("virtual time went back");
  }
  (void)asked;
  if (advanced && drops_run_ended(run)) {
    record.exit_code = drops_run_exit_code(run);
    if (record.exit_code != 0) api_fault("the program ended with an exit code other than 0");
  }
  drops_run_destroy(run);
}

inline void run_c_api(std::span<const std::uint8_t> bytes) {
  ApiRunRecord first, second;
  run_api_calls(bytes, first);
  run_api_calls(bytes, second);
  if (!(first == second)) api_fault("the same calls gave two runs that differ");
}

}  // namespace drops::fuzz
