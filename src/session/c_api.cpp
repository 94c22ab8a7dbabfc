// SPDX-License-Identifier: MIT
// The C API (drops/drops.h) over the session and the key table.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <unordered_set>

#include "drops/drops.h"
#include "machine/bit_cast.h"
#include "session/beeper_renderer.h"
#include "session/hotkeys.h"
#include "session/key_table.h"
#include "session/limits.h"
#include "session/player.h"
#include "session/rgba_picture.h"
#include "session/session.h"
#include "session/trace_format.h"

// A run handle: the session, with what the C API's caller takes from it (the trace's lines,
// the beeper's samples in session time, the picture as RGBA).
struct drops_run {
  // The session is made first because the beeper needs its timer clock. Members are initialised in
  // the order they are declared, so `session` must stay above `outputs`. The session then holds
  // the address of `outputs`, which lies inside this object, so a run has to stay where it was
  // made.
  drops_run(drops::session::SessionConfig config, bool trace, bool events)
      : session(std::move(config)), outputs(session.machine().config().timer_clock, trace, events) {
    session.add_recorder(&outputs);
  }

  // What the C API's caller takes: the trace and the beeper's samples.
  class Outputs final : public drops::session::Recorder {
   public:
    // The beeper keeps its default limit on untaken sound and its speed of 1, so its samples count
    // virtual time whatever pace the session plays at.
    Outputs(std::uint32_t timer_clock, bool trace, bool events)
        : trace_(trace), events_(events), beeper(timer_clock) {}
    // Events are read out of trace events, so a run that wants only events needs the trace too;
    // on_trace then leaves `lines` empty.
    bool wants_trace() const override { return trace_ || events_; }
    void on_trace(const drops::machine::TraceEvent& event) override {
      if (trace_) {
        drops::session::append_trace_line(lines, event);
        lines += '\n';
      }
      if (events_) add_event(event);
    }

    // The trace's events a caller follows, as drops_event: a tone line is a landing and
    // its tone (the program numbers them together).
    void add_event(const drops::machine::TraceEvent& trace) {
      // Gives the first field of that name, or null when the event has none.
      const auto field = [&](std::string_view name) -> const drops::machine::TraceField* {
        for (const drops::machine::TraceField& f : trace.fields) {
          if (f.name == name) return &f;
        }
        return nullptr;
      };
      // A field that is missing, or holds something other than a 64-bit integer, reads as 0. The
      // value is narrowed to int for the C struct.
      const auto integer = [&](std::string_view name) -> int {
        const drops::machine::TraceField* f = field(name);
        const auto* value = f ? std::get_if<std::int64_t>(&f->value) : nullptr;
        return value ? static_cast<int>(*value) : 0;
      };
      // Starts with every field zero, so what a kind does not set reads as 0 and not as leftover
      // memory.
      drops_event event{};
      event.at_us = static_cast<double>(trace.time_us);
      if (trace.event == "cycle") {
        event.kind = DROPS_EVENT_CYCLE;
        event.number = integer("n");
        const drops::machine::TraceField* step = field("fall_step");
        // The real is carried as its 32 bits; bit_cast reads them as a float, which widens to
        // double without loss.
        const auto* real = step ? std::get_if<drops::machine::TraceReal32>(&step->value) : nullptr;
        if (real) event.value = static_cast<double>(drops::bit_cast<float>(real->bits));
      } else if (trace.event == "tone") {
        // One trace event makes two here: n = 12 with freq = 440 gives landing 12, then tone 12
        // with value 440. The same struct is reused, so the tone keeps the landing's number and
        // time. The landing must be pushed before the tone's fields are filled in, or it would
        // carry them.
        event.kind = DROPS_EVENT_LANDING;
        event.number = integer("n");
        push(event);
        event.kind = DROPS_EVENT_TONE;
        event.value = integer("freq");
        event.divisor = integer("divisor");
        event.length = integer("length");
      } else if (trace.event == "error") {
        event.kind = DROPS_EVENT_ERROR;
        event.number = integer("code");
      } else if (trace.event == "end") {
        event.kind = DROPS_EVENT_END;
        event.number = integer("exit");
      } else {
        // Other trace events go to the text alone.
        return;
      }
      push(event);
    }
    // A full queue keeps its oldest events and turns new ones away, which bounds the memory of a
    // run whose events nobody takes. Each push is judged by itself: with one place left, a tone
    // line stores its landing and loses its tone.
    void push(const drops_event& event) {
      if (events.size() < DROPS_MOST_EVENTS) events.push_back(event);
    }
    void on_beeper(const drops::machine::BeeperChange& change) override { beeper.add(change); }

    bool trace_;
    bool events_;
    // Filled at the back by push and emptied from the front by drops_run_take_event, so a caller
    // sees the events in trace order.
    std::deque<drops_event> events;
    // The trace text since the last drops_run_take_trace, a newline after each event.
    std::string lines;
    // The text last handed to the caller, kept apart from `lines` so that on_trace can go on
    // appending without moving what the caller is reading.
    std::string taken;
    drops::session::BeeperRenderer beeper;
    // The samples last handed out by drops_run_take_samples; they live here so that the caller's
    // pointer holds until the next take.
    std::vector<std::int16_t> samples;
  };

  drops::session::Session session;
  Outputs outputs;
  // Counts the keys drops_run_schedule_key has accepted and never goes down, so the limit is on
  // the whole run and not on the keys still to come.
  std::size_t scheduled_keys = 0;
  // Brought up to date only when drops_run_frame_rgba is called; its number tells which of the
  // session's pictures it holds.
  drops::session::RgbaPicture picture;
};

namespace {

using drops::machine::Key;
using drops::machine::KeyStroke;

// The kind is cast unchecked, so key_ok must have passed the key first, as it has in both callers.
// For the three flags any nonzero value means held.
KeyStroke stroke_of(const drops_key& key) {
  return {.key = static_cast<Key>(key.key),
          .character = key.character,
          .trail = key.trail,
          .number = key.number,
          .shift = key.shift != 0,
          .grph = key.grph != 0,
          .ctrl = key.ctrl != 0};
}

namespace limits = drops::session::limits;
// The header's copies of the table, for C callers.
static_assert(DROPS_LATEST_TIME_US == limits::kLatestTimeMicroseconds);
static_assert(DROPS_MOST_WALL_US == limits::kMostWallMicroseconds);
static_assert(DROPS_MOST_KEYS == limits::kMostScheduledKeys);
// These let stroke_of and drops_key_for_usage turn one kind into the other with a plain cast:
// renumbering Key stops the build here instead of mixing up the keys.
static_assert(DROPS_KEY_CHARACTER == static_cast<int>(Key::kCharacter) &&
              DROPS_KEY_FUNCTION == static_cast<int>(Key::kFunction) &&
              DROPS_KEY_XFER == static_cast<int>(Key::kXfer) &&
              DROPS_KEY_NFER == static_cast<int>(Key::kNfer));
static_assert(DROPS_SLOWEST_SPEED == limits::kSlowestSpeed);
static_assert(DROPS_FASTEST_SPEED == limits::kFastestSpeed);

// Microseconds to cycles, for a time the caller has checked with time_ok; times past the
// latest a run takes are never (an advance past them runs to the end).
drops::machine::Cycles cycles_of(double microseconds) {
  // The comparison is negated so that NaN, which compares false with everything, also ends here
  // and never reaches the integer cast below, where it would be undefined.
  if (!(microseconds <= limits::kLatestTimeMicroseconds)) return drops::machine::kNever;
  if (microseconds <= 0) return 0;
  // The cast comes before the multiplication and cuts to whole microseconds: 2.375 gives 2 x 8 =
  // 16 cycles, where key_cycles_of gives 19.
  return static_cast<drops::machine::Cycles>(microseconds) * drops::machine::kCyclesPerMicrosecond;
}
// A key's time to the cycle: the fraction of a microsecond too (a cycle is an eighth, which
// a double holds exactly), so that a key recorded at any cycle is replayed at that cycle.
drops::machine::Cycles key_cycles_of(double microseconds) {
  if (microseconds <= 0) return 0;
  // Multiplies first and rounds after, so 2.375 gives 19 cycles. There is no upper check here:
  // callers pass only times that time_ok has bounded.
  return static_cast<drops::machine::Cycles>(
      std::llround(microseconds * static_cast<double>(drops::machine::kCyclesPerMicrosecond)));
}
// A time the API takes: a number from 0 to the latest a run takes; any later one, and
// +infinity, only where `endless` says so.
bool time_ok(double microseconds, bool endless = false) {
  // NaN needs its own test: it is not below 0, and with `endless` it would otherwise be let
  // through.
  if (std::isnan(microseconds) || microseconds < 0) return false;
  return endless || microseconds <= limits::kLatestTimeMicroseconds;
}
// A wall-clock reading: finite, within 2^53 microseconds of zero either way.
bool wall_ok(double wall_us) {
  return std::fabs(wall_us) <= limits::kMostWallMicroseconds;  // false for NaN
}

// The handles given out and not yet destroyed: a call with any other pointer (null, freed,
// never made) is refused instead of followed.
std::mutex& runs_lock() {
  // A static inside the function is made at the first call, so the lock exists however early in
  // the program's start that call comes; the same goes for the set below.
  static std::mutex lock;
  return lock;
}
std::unordered_set<const drops_run*>& live_runs() {
  static std::unordered_set<const drops_run*> runs;
  return runs;
}
// Compares the pointer's value and never reads through it, which is why a freed handle can be
// asked about. The lock covers the set alone, not what the caller then does with the run.
bool live(const drops_run* run) {
  if (!run) return false;
  const std::lock_guard lock(runs_lock());
  return live_runs().contains(run);
}
// Only a function key's number is checked: 1 and 10 pass, 0 and 11 do not. For other kinds
// stroke_of passes the number on as it came.
bool key_ok(const drops_key* key) {
  return key && key->key <= static_cast<std::uint8_t>(Key::kNfer) &&
         (key->key != static_cast<std::uint8_t>(Key::kFunction) ||
          (key->number >= 1 && key->number <= 10));
}

// The C numbers of the hotkeys are HostHotkey's, one up.
using drops::session::HostHotkey;
// drops_run_use_hotkey takes the one off again, so the two have to change together.
constexpr int hotkey_number(HostHotkey hotkey) {
  return static_cast<int>(hotkey) + 1;
}
static_assert(hotkey_number(HostHotkey::kToggleFullscreen) == DROPS_HOTKEY_FULLSCREEN);
static_assert(hotkey_number(HostHotkey::kToggleMute) == DROPS_HOTKEY_MUTE);
static_assert(hotkey_number(HostHotkey::kPause) == DROPS_HOTKEY_PAUSE);
static_assert(hotkey_number(HostHotkey::kFastForward) == DROPS_HOTKEY_FAST_FORWARD);
static_assert(hotkey_number(HostHotkey::kRestart) == DROPS_HOTKEY_RESTART);
static_assert(hotkey_number(HostHotkey::kToggleRecording) == DROPS_HOTKEY_RECORDING);
static_assert(hotkey_number(HostHotkey::kShowKeys) == DROPS_HOTKEY_KEYS);
static_assert(hotkey_number(HostHotkey::kRewind) == DROPS_HOTKEY_REWIND);
static_assert(hotkey_number(HostHotkey::kStepBack) == DROPS_HOTKEY_STEP_BACK);
static_assert(hotkey_number(HostHotkey::kSaveKeys) == DROPS_HOTKEY_SAVE_KEYS);
static_assert(hotkey_number(HostHotkey::kTimeline) == DROPS_HOTKEY_TIMELINE);

}  // namespace

extern "C" {

const char* drops_version(void) {
  return DROPS_VERSION_STRING;
}

int drops_config_default(drops_config* config) {
  // The caller must set `size` before the call: it is read here to learn how many bytes may be
  // written.
  if (!config || config->size < DROPS_CONFIG_SIZE_FIRST || config->size > DROPS_CONFIG_SIZE_MOST) {
    return DROPS_ERROR;
  }
  // The defaults are read from a fresh MachineConfig, so a default changed there shows here
  // without a second edit.
  const drops::machine::MachineConfig machine;
  const drops_config defaults{.size = config->size,
                              .text_lines = machine.text_lines,
                              .colours = machine.sixteen_colours ? 16 : 8,
                              .timer_clock_hz = machine.timer_clock,
                              .dos_version = machine.dos_major * 100 + machine.dos_minor,
                              .stdin_is_console = machine.stdin_is_console ? 1 : 0,
                              .stdout_is_console = machine.stdout_is_console ? 1 : 0,
                              .keys_closed = 0,
                              .trace = 0,
                              .events = 0};
  // The caller's struct holds `size` bytes: as many of ours as fit, zeros past them.
  const std::size_t size = config->size;
  const std::size_t ours = std::min(size, sizeof defaults);
  std::memcpy(config, &defaults, ours);
  std::memset(reinterpret_cast<unsigned char*>(config) + ours, 0, size - ours);
  return DROPS_OK;
}

drops_run* drops_run_create(const drops_config* given) {
  if (!given || given->size < DROPS_CONFIG_SIZE_FIRST || given->size > DROPS_CONFIG_SIZE_MOST) {
    return nullptr;
  }
  // A later header's fields this library does not know: taken only when they are all 0.
  const auto* bytes = reinterpret_cast<const unsigned char*>(given);
  // For a struct no larger than this library's the loop does not run. A nonzero byte past the end
  // is a request that cannot be carried out, so the run is refused instead of made without it.
  for (std::size_t at = sizeof(drops_config); at < given->size; ++at) {
    if (bytes[at] != 0) return nullptr;
  }
  // An earlier header's: the fields it lacks keep their defaults.
  drops_config whole{};
  // The size must be in place before drops_config_default, which refuses a struct whose size is
  // out of range.
  whole.size = sizeof whole;
  drops_config_default(&whole);
  // The smaller size keeps the copy inside both structs. It overwrites `whole.size` with the
  // caller's size too, which nothing below reads.
  std::memcpy(&whole, given, std::min(given->size, sizeof whole));
  const drops_config* config = &whole;
  if (!limits::one_of(config->text_lines, limits::kTextLines) ||
      !limits::one_of(config->colours, limits::kColours) ||
      !limits::one_of(config->timer_clock_hz, limits::kTimerClocksHz) ||
      config->dos_version < limits::kOldestDosVersion ||
      config->dos_version > limits::kNewestDosVersion || config->dos_version % 100 > 99) {
    return nullptr;
  }
  drops::session::SessionConfig session;
  drops::machine::MachineConfig& machine = session.machine;
  machine.text_lines = config->text_lines;
  machine.sixteen_colours = config->colours == 16;
  machine.timer_clock = config->timer_clock_hz;
  // Takes apart the major x 100 + minor that drops_config_default puts together: 330 becomes 3 and
  // 30.
  machine.dos_major = static_cast<std::uint8_t>(config->dos_version / 100);
  machine.dos_minor = static_cast<std::uint8_t>(config->dos_version % 100);
  machine.stdin_is_console = config->stdin_is_console != 0;
  machine.stdout_is_console = config->stdout_is_console != 0;
  session.keys_closed = config->keys_closed != 0;
  drops_run* run = nullptr;
  // No exception may pass into a C caller. If `new` throws, `run` is still null and deleting it
  // does nothing; if the insert throws, the run is made but not listed, and is deleted below. A
  // run is listed only once it is whole, so live() never accepts a half-made one.
  try {
    run = new drops_run(std::move(session), config->trace != 0, config->events != 0);
    const std::lock_guard lock(runs_lock());
    live_runs().insert(run);
  } catch (...) {  // no memory for the machine
    delete run;
    return nullptr;
  }
  return run;
}

int drops_key_for_usage(uint16_t usage, uint32_t modifiers, drops_key* key) {
  if (!key) return 0;
  const drops::session::KeyModifiers held{.shift = (modifiers & DROPS_MOD_SHIFT) != 0,
                                          .caps_lock = (modifiers & DROPS_MOD_CAPS_LOCK) != 0,
                                          .alt = (modifiers & DROPS_MOD_ALT) != 0,
                                          .ctrl = (modifiers & DROPS_MOD_CTRL) != 0,
                                          .kana = (modifiers & DROPS_MOD_KANA) != 0};
  const std::optional<KeyStroke> stroke = drops::session::key_stroke_for_usage(usage, held);
  // With no stroke for the usage, `*key` is left as it was.
  if (!stroke) return 0;
  *key = drops_key{.key = static_cast<std::uint8_t>(stroke->key),
                   .character = stroke->character,
                   .trail = stroke->trail,
                   .number = stroke->number,
                   .shift = stroke->shift,
                   .grph = stroke->grph,
                   .ctrl = stroke->ctrl};
  return 1;
}

int drops_hotkey_for_usage(uint16_t usage, uint32_t modifiers) {
  // Only Alt and Ctrl are looked at, so Shift, Caps Lock or Kana held as well makes no difference
  // to which hotkey is found.
  const std::optional<HostHotkey> hotkey = drops::session::hotkey_for_usage(
      usage, (modifiers & DROPS_MOD_ALT) != 0, (modifiers & DROPS_MOD_CTRL) != 0);
  return hotkey ? hotkey_number(*hotkey) : DROPS_HOTKEY_NONE;
}

int drops_run_schedule_key(drops_run* run, double at_us, const drops_key* key) {
  if (!live(run) || !key_ok(key) || !time_ok(at_us)) return DROPS_ERROR;
  if (run->scheduled_keys >= limits::kMostScheduledKeys) return DROPS_ERROR;
  // Rounding to the cycle means a time read from drops_run_live_keys comes back as the very cycle
  // it was recorded at.
  run->session.schedule_key(key_cycles_of(at_us), stroke_of(*key));
  ++run->scheduled_keys;
  return DROPS_OK;
}

int drops_run_live_keys(const drops_run* run, double* at_us, drops_key* keys, int capacity) {
  if (!live(run) || capacity < 0 || (capacity > 0 && (!at_us || !keys))) return DROPS_ERROR;
  const std::vector<drops::session::ScheduledKey>& live_keys = run->session.live_keys();
  // What is returned is how many keys there are, not how many were copied: a caller can ask with
  // capacity 0 and null arrays, make room, and call again. The cap keeps the count within an int.
  const int count = static_cast<int>(std::min<std::size_t>(live_keys.size(), 1 << 30));
  for (int i = 0; i < std::min(count, capacity); ++i) {
    const drops::session::ScheduledKey& key = live_keys[static_cast<std::size_t>(i)];
    at_us[i] =
        static_cast<double>(key.at) / static_cast<double>(drops::machine::kCyclesPerMicrosecond);
    keys[i] = drops_key{.key = static_cast<std::uint8_t>(key.stroke.key),
                        .character = key.stroke.character,
                        .trail = key.stroke.trail,
                        .number = key.stroke.number,
                        .shift = key.stroke.shift,
                        .grph = key.stroke.grph,
                        .ctrl = key.stroke.ctrl};
  }
  return count;
}

int drops_run_press_key(drops_run* run, const drops_key* key) {
  if (!live(run) || !key_ok(key)) return DROPS_ERROR;
  // Keys pressed live are counted apart from the scheduled ones, against the same limit.
  if (run->session.live_keys().size() >= limits::kMostScheduledKeys) return DROPS_ERROR;
  return run->session.press_key(stroke_of(*key)) ? DROPS_OK : DROPS_IGNORED;
}

int drops_run_set_held(drops_run* run, uint32_t modifiers) {
  if (!live(run)) return DROPS_ERROR;
  run->session.set_held((modifiers & DROPS_MOD_ALT) != 0, (modifiers & DROPS_MOD_CTRL) != 0);
  return DROPS_OK;
}

int drops_run_advance(drops_run* run, double until_us) {
  if (!live(run) || !time_ok(until_us, /*endless=*/true)) return DROPS_ERROR;
#ifdef __EMSCRIPTEN__
  // The page runs the program's stack itself (web/drops_run.js): RESUME asks it to.
  if (run->session.plan(cycles_of(until_us)) == drops::session::Session::Plan::kRunCore) {
    // Returned before ended() is asked, because the program's part of this advance has yet to run.
    return DROPS_RUN_RESUME;
  }
#else
  // Here the whole advance happens inside the call. An `until_us` of +infinity becomes kNever and
  // runs to the end.
  run->session.advance_to(cycles_of(until_us));
#endif
  return run->session.ended() ? DROPS_RUN_ENDED : DROPS_RUN_SUSPENDED;
}

int drops_run_core_started(const drops_run* run) {
  if (!live(run)) return DROPS_ERROR;
  // stack() is not const, hence the cast. It is only asked whether it has started, and the runs
  // handed out were not made const, so casting is allowed.
  return const_cast<drops_run*>(run)->session.stack().started() ? 1 : 0;
}

int drops_run_core_start(drops_run* run) {
  if (!live(run)) return DROPS_ERROR;
  // Runs until the program's stack stops; in the web build this call is unwound then.
  if (run->session.stack().resume() == drops::session::ProgramStack::Step::kResumedByHost) {
    return DROPS_RUN_RESUME;
  }
  return DROPS_OK;
}

int drops_run_core_stopped(drops_run* run) {
  if (!live(run)) return DROPS_ERROR;
  run->session.core_stopped();
  return DROPS_OK;
}

double drops_run_paced_target_us(drops_run* run, double wall_us) {
  if (!live(run) || !wall_ok(wall_us)) return -1;
  // The fraction of a microsecond is cut off; wall_ok has made sure that the rest fits the
  // integer.
  const drops::machine::Cycles target =
      run->session.paced_target(static_cast<std::int64_t>(wall_us));
  // kNever has no sensible value in microseconds. drops_run_advance takes the INFINITY given here
  // and turns it back into kNever, so a caller can pass the target straight on.
  if (target == drops::machine::kNever) return INFINITY;
  return static_cast<double>(drops::machine::cycles_to_microseconds(target));
}

double drops_run_next_refresh_wall_us(const drops_run* run, double wall_us) {
  if (!live(run) || !wall_ok(wall_us)) return -1;
  const std::optional<std::int64_t> due =
      run->session.wall_time_of_next_refresh(static_cast<std::int64_t>(wall_us));
  // INFINITY tells the caller that there is no refresh to wait for.
  return due ? static_cast<double>(*due) : INFINITY;
}

int drops_run_set_end(drops_run* run, double at_us) {
  if (!live(run) || !time_ok(at_us)) return DROPS_ERROR;
  // Converted as a key's time is, so that the end can be set to one exact cycle.
  run->session.set_end_at(key_cycles_of(at_us));
  return DROPS_OK;
}

int drops_run_request_end(drops_run* run) {
  if (!live(run)) return DROPS_ERROR;
  run->session.request_end();
  return DROPS_OK;
}

int drops_run_ended(const drops_run* run) {
  if (!live(run)) return DROPS_ERROR;
  return run->session.ended() ? 1 : 0;
}

int drops_run_exit_code(const drops_run* run) {
  if (!live(run)) return DROPS_ERROR;
  if (!run->session.ended()) return DROPS_STILL_RUNNING;
  return run->session.exit_code();
}

double drops_run_time_us(const drops_run* run) {
  if (!live(run)) return -1;
  return static_cast<double>(run->session.machine().now_us());
}

const uint8_t* drops_run_frame_rgba(drops_run* run) {
  if (!live(run)) return nullptr;
  // Picture 0, before the first refresh, is the opaque black the picture starts as.
  if (const std::uint64_t shown = run->session.picture_changes(); shown != run->picture.number()) {
    // Converts only when the session shows another picture than the one held, so asking again for
    // an unchanged picture costs little. The pixels belong to the run and go with it.
    run->picture.update(run->session.frame(), shown);
  }
  return reinterpret_cast<const uint8_t*>(run->picture.pixels().data());
}

int drops_run_frame_changed(const drops_run* run, uint32_t since, uint32_t rect[4]) {
  if (!live(run) || !rect) return DROPS_ERROR;
  // Looks at the picture as drops_run_frame_rgba last converted it and converts nothing itself, so
  // the frame has to be fetched first for the rectangle to cover the newest change.
  const drops::session::PictureRect changed = run->picture.changed_since(since);
  rect[0] = static_cast<std::uint32_t>(changed.x);
  rect[1] = static_cast<std::uint32_t>(changed.y);
  rect[2] = static_cast<std::uint32_t>(changed.width);
  rect[3] = static_cast<std::uint32_t>(changed.height);
  return DROPS_OK;
}

uint32_t drops_run_frame_number(const drops_run* run) {
  if (!live(run)) return 0;
  return static_cast<std::uint32_t>(run->session.frame_number());
}

uint32_t drops_run_picture_changes(const drops_run* run) {
  if (!live(run)) return 0;
  // The session counts in 64 bits and the caller gets the low 32, so the number can wrap: compare
  // two for being different, not for which is greater.
  return static_cast<std::uint32_t>(run->session.picture_changes());
}

const int16_t* drops_run_take_samples(drops_run* run, size_t* count) {
  // Set before the handle is checked, so that a refused call leaves a count of 0 beside its null
  // pointer.
  if (count) *count = 0;
  if (!live(run) || !count) return nullptr;
  drops_run::Outputs& outputs = run->outputs;
  // This overwrites what the previous call handed out. The beeper goes on from where it stopped,
  // so successive calls join without a gap or an overlap.
  outputs.samples.clear();
  outputs.beeper.render_until(run->session.shown_time(), outputs.samples);
  *count = outputs.samples.size();
  return outputs.samples.data();
}

const int16_t* drops_run_take_sound(drops_run* run, size_t* count) {
  if (count) *count = 0;
  if (!live(run) || !count) return nullptr;
  // Comes from the session itself and leaves `outputs.beeper` alone, so taking this sound does not
  // use up what drops_run_take_samples gives.
  const std::vector<std::int16_t>& sound = run->session.take_sound();
  *count = sound.size();
  return sound.data();
}

const char* drops_run_take_trace(drops_run* run, size_t* length) {
  if (length) *length = 0;
  if (!live(run) || !length) return nullptr;
  drops_run::Outputs& outputs = run->outputs;
  // The swap hands the text over without copying it, and `lines` gets the previous text's buffer
  // to clear and fill again. The text handed out before is gone from here on.
  outputs.taken.swap(outputs.lines);
  outputs.lines.clear();
  *length = outputs.taken.size();
  return outputs.taken.data();
}

int drops_run_take_event(drops_run* run, drops_event* event) {
  if (!live(run) || !event) return DROPS_ERROR;
  std::deque<drops_event>& events = run->outputs.events;
  // An empty queue gives 0 and leaves `*event` alone, so a caller can loop while the result is 1.
  if (events.empty()) return 0;
  *event = events.front();
  events.pop_front();
  return 1;
}

int drops_run_use_hotkey(drops_run* run, int hotkey) {
  if (!live(run) || hotkey <= DROPS_HOTKEY_NONE || hotkey > DROPS_HOTKEY_TIMELINE) {
    return DROPS_ERROR;
  }
  // The range check above has to come first: any int can arrive here, and the cast itself checks
  // nothing.
  const auto action = static_cast<HostHotkey>(hotkey - 1);
  // Only whether perform gave a text counts here; the text is dropped. Hotkeys it leaves to the
  // host, such as the screenshot, come back as DROPS_IGNORED.
  return drops::session::perform(run->session, action) ? DROPS_OK : DROPS_IGNORED;
}

int drops_run_set_fast_forward(drops_run* run, int held) {
  if (!live(run)) return DROPS_ERROR;
  // The hotkey only switches fast-forward on, so the host must call this with 0 when the key is
  // let go.
  run->session.set_fast_forward(held != 0);
  return DROPS_OK;
}

int drops_run_set_rewinding(drops_run* run, int held) {
  if (!live(run)) return DROPS_ERROR;
  // As with fast-forward, the hotkey only starts the rewind and a call with 0 here ends it.
  run->session.set_rewinding(held != 0);
  return DROPS_OK;
}

int drops_run_foreseen_times(drops_run* run, int cycles, double* at_us, int capacity) {
  if (!live(run) || capacity < 0 || (capacity > 0 && !at_us)) return DROPS_ERROR;
  const drops::session::RunFuture& future = run->session.future();
  // Any nonzero `cycles` picks the starts of cycles, 0 the landings.
  const std::vector<drops::machine::Cycles>& times = cycles ? future.cycle_starts : future.landings;
  const auto count = static_cast<int>(times.size());
  // Copies no more than `capacity` times but returns how many there are, so a first call with
  // capacity 0 tells the room needed.
  for (int index = 0; index < count && index < capacity; ++index) {
    at_us[index] = static_cast<double>(times[static_cast<std::size_t>(index)]) /
                   static_cast<double>(drops::machine::kCyclesPerMicrosecond);
  }
  return count;
}

double drops_run_foreseen_end_us(drops_run* run) {
  if (!live(run)) return -1;
  return static_cast<double>(run->session.future().end) /
         static_cast<double>(drops::machine::kCyclesPerMicrosecond);
}

int drops_run_set_speaker(drops_run* run, int filtered) {
  if (!live(run)) return DROPS_ERROR;
  run->session.set_speaker(filtered ? drops::session::Speaker::kFiltered
                                    : drops::session::Speaker::kExact);
  return DROPS_OK;
}

int drops_run_rewinding(const drops_run* run) {
  if (!live(run)) return DROPS_ERROR;
  return run->session.rewinding() ? 1 : 0;
}

int drops_run_set_paused(drops_run* run, int paused) {
  if (!live(run)) return DROPS_ERROR;
  run->session.set_paused(paused != 0);
  return DROPS_OK;
}

int drops_run_set_pause_on_focus_loss(drops_run* run, int on) {
  if (!live(run)) return DROPS_ERROR;
  run->session.set_pause_on_focus_loss(on != 0);
  return DROPS_OK;
}

int drops_run_set_focused(drops_run* run, int focused) {
  if (!live(run)) return DROPS_ERROR;
  return run->session.set_focused(focused != 0) ? DROPS_OK : DROPS_IGNORED;
}

int drops_run_set_speed(drops_run* run, double speed) {
  // NaN refused too; +infinity is unthrottled.
  const bool paced = speed >= limits::kSlowestSpeed && speed <= limits::kFastestSpeed;
  if (!live(run) || (!paced && speed != INFINITY)) {
    return DROPS_ERROR;
  }
  run->session.set_speed(speed);
  return DROPS_OK;
}

int drops_run_seek_to(drops_run* run, double at_us) {
  if (!live(run) || !time_ok(at_us)) return DROPS_ERROR;
  if (run->session.ended()) return DROPS_IGNORED;  // nothing left to seek in
  // The target is cut to whole microseconds, unlike a key's time.
  run->session.seek_to(cycles_of(at_us));
  return DROPS_OK;
}

int drops_run_state(const drops_run* run, drops_state* state) {
  if (!live(run) || !state) return DROPS_ERROR;
  const drops::session::Session& session = run->session;
  *state = drops_state{.paused = session.paused() ? 1 : 0,
                       .seeking = session.seeking() ? 1 : 0,
                       .fast_forward = session.fast_forward() ? 1 : 0,
                       .awaiting_key = session.awaiting_person() ? 1 : 0,
                       .ended = session.ended() ? 1 : 0,
                       .cycle = session.cycle_number(),
                       .speed = session.speed(),
                       .pace = session.pace(),
                       .position_us = static_cast<double>(
                           drops::machine::cycles_to_microseconds(session.position()))};
  return DROPS_OK;
}

int drops_run_take_landing(drops_run* run) {
  if (!live(run)) return DROPS_ERROR;
  const std::optional<drops::session::SeekLanding> landing = run->session.take_landing();
  if (!landing) return DROPS_LANDED_NONE;
  switch (*landing) {
    case drops::session::SeekLanding::kTarget:
      return DROPS_LANDED_TARGET;
    case drops::session::SeekLanding::kAwaitingKey:
      return DROPS_LANDED_AWAITING_KEY;
    // Leaves the switch for the return below it, which also gives the function a result on every
    // path.
    case drops::session::SeekLanding::kRunEnded:
      break;
  }
  return DROPS_LANDED_RUN_ENDED;
}

int drops_speed_steps(double* speeds, int capacity) {
  const std::span<const double> steps = drops::session::speed_steps();
  // With a null `speeds` nothing is written and the count is still returned.
  for (int index = 0; speeds && index < capacity && index < static_cast<int>(steps.size());
       ++index) {
    speeds[index] = steps[static_cast<std::size_t>(index)];
  }
  return static_cast<int>(steps.size());
}

double drops_volume_gain(int percent, int muted) {
  return drops::session::volume_gain(percent, muted != 0);
}

void drops_run_destroy(drops_run* run) {
  {
    // Erasing under the lock decides who deletes: of two calls with the same handle only one finds
    // it in the set, and the other returns.
    const std::lock_guard lock(runs_lock());
    if (!run || live_runs().erase(run) == 0) return;  // null, or destroyed already
  }
  // Done after the lock is let go, so that taking a run down does not hold up calls on other runs.
  delete run;
}

}  // extern "C"
