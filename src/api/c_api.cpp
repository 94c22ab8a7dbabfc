// The C API (api/drops.h) over RunSession and the key table.
#include <cstring>
#include <new>

#include "api/drops.h"
#include "api/hotkeys.h"
#include "api/key_table.h"
#include "api/run_session.h"

struct drops_run {
  drops_run(const drops::platform::MachineConfig& machine, bool keys_closed, bool trace)
      : session(machine, keys_closed, trace) {}
  drops::api::RunSession session;
};

namespace {

using drops::platform::Key;
using drops::platform::KeyStroke;

KeyStroke stroke_of(const drops_key& key) {
  return {.key = static_cast<Key>(key.key),
          .character = key.character,
          .trail = key.trail,
          .number = key.number,
          .shift = key.shift != 0,
          .grph = key.grph != 0,
          .ctrl = key.ctrl != 0};
}

// Microseconds to cycles; negative times are the start, and times past the clock's range
// (or not a number) are never.
drops::platform::Cycles cycles_of(double microseconds) {
  constexpr double kLimit = 1e18;  // microseconds, well inside the clock's 2^64 cycles
  if (!(microseconds < kLimit)) return drops::platform::kNever;
  if (microseconds <= 0) return 0;
  return static_cast<drops::platform::Cycles>(microseconds) *
         drops::platform::kCyclesPerMicrosecond;
}

// The C numbers of the hotkeys are HostHotkey's, one up.
using drops::api::HostHotkey;
constexpr int hotkey_number(HostHotkey hotkey) {
  return static_cast<int>(hotkey) + 1;
}
static_assert(hotkey_number(HostHotkey::kToggleFullscreen) == DROPS_HOTKEY_FULLSCREEN);
static_assert(hotkey_number(HostHotkey::kToggleMute) == DROPS_HOTKEY_MUTE);
static_assert(hotkey_number(HostHotkey::kPause) == DROPS_HOTKEY_PAUSE);
static_assert(hotkey_number(HostHotkey::kFastForward) == DROPS_HOTKEY_FAST_FORWARD);
static_assert(hotkey_number(HostHotkey::kRestart) == DROPS_HOTKEY_RESTART);
static_assert(hotkey_number(HostHotkey::kToggleRecording) == DROPS_HOTKEY_RECORDING);

}  // namespace

extern "C" {

void drops_config_default(drops_config* config) {
  const drops::platform::MachineConfig machine;
  *config = drops_config{.text_lines = machine.text_lines,
                         .colours = machine.sixteen_colours ? 16 : 8,
                         .timer_clock_hz = machine.timer_clock,
                         .dos_version = machine.dos_major * 100 + machine.dos_minor,
                         .stdin_is_console = machine.stdin_is_console ? 1 : 0,
                         .stdout_is_console = machine.stdout_is_console ? 1 : 0,
                         .keys_closed = 0,
                         .trace = 0};
}

drops_run* drops_run_create(const drops_config* config) {
  if (!config) return nullptr;
  if (config->text_lines != 20 && config->text_lines != 25) return nullptr;
  if (config->colours != 8 && config->colours != 16) return nullptr;
  if (config->timer_clock_hz != 2'457'600 && config->timer_clock_hz != 1'996'800) return nullptr;
  if (config->dos_version < 0 || config->dos_version > 25'599) return nullptr;
  drops::platform::MachineConfig machine;
  machine.text_lines = config->text_lines;
  machine.sixteen_colours = config->colours == 16;
  machine.timer_clock = config->timer_clock_hz;
  machine.dos_major = static_cast<std::uint8_t>(config->dos_version / 100);
  machine.dos_minor = static_cast<std::uint8_t>(config->dos_version % 100);
  machine.stdin_is_console = config->stdin_is_console != 0;
  machine.stdout_is_console = config->stdout_is_console != 0;
  return new (std::nothrow) drops_run(machine, config->keys_closed != 0, config->trace != 0);
}

int drops_key_for_usage(uint16_t usage, uint32_t modifiers, drops_key* key) {
  const drops::api::KeyModifiers held{.shift = (modifiers & DROPS_MOD_SHIFT) != 0,
                                      .caps_lock = (modifiers & DROPS_MOD_CAPS_LOCK) != 0,
                                      .alt = (modifiers & DROPS_MOD_ALT) != 0,
                                      .ctrl = (modifiers & DROPS_MOD_CTRL) != 0};
  const std::optional<KeyStroke> stroke = drops::api::key_stroke_for_usage(usage, held);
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
  const std::optional<HostHotkey> hotkey = drops::api::hotkey_for_usage(
      usage, (modifiers & DROPS_MOD_ALT) != 0, (modifiers & DROPS_MOD_CTRL) != 0);
  return hotkey ? hotkey_number(*hotkey) : DROPS_HOTKEY_NONE;
}

void drops_run_schedule_key(drops_run* run, double at_us, const drops_key* key) {
  run->session.machine().keyboard().schedule(cycles_of(at_us), stroke_of(*key));
}

void drops_run_press_key(drops_run* run, const drops_key* key) {
  run->session.machine().keyboard().press(stroke_of(*key));
}

void drops_run_set_held(drops_run* run, uint32_t modifiers) {
  run->session.machine().keyboard().set_held_modifiers((modifiers & DROPS_MOD_ALT) != 0,
                                                       (modifiers & DROPS_MOD_CTRL) != 0);
}

int drops_run_advance(drops_run* run, double until_us) {
  switch (run->session.advance(cycles_of(until_us))) {
    case drops::api::ProgramStack::Step::kSuspended:
      return DROPS_RUN_SUSPENDED;
    case drops::api::ProgramStack::Step::kResumedByHost:
      return DROPS_RUN_RESUME;
    case drops::api::ProgramStack::Step::kFinished:
      break;
  }
  return DROPS_RUN_ENDED;
}

void drops_run_request_end(drops_run* run) {
  run->session.request_end();
}

int drops_run_ended(const drops_run* run) {
  return run->session.ended() ? 1 : 0;
}

int drops_run_waiting_for_key(const drops_run* run) {
  return run->session.machine().console().waiting_for_key() ? 1 : 0;
}

int drops_run_exit_code(const drops_run* run) {
  return run->session.exit_code();
}

double drops_run_time_us(const drops_run* run) {
  return static_cast<double>(run->session.machine().now_us());
}

const uint8_t* drops_run_frame_rgba(const drops_run* run) {
  return reinterpret_cast<const uint8_t*>(run->session.frame_rgba().data());
}

uint32_t drops_run_frame_number(const drops_run* run) {
  return static_cast<std::uint32_t>(run->session.frame_number());
}

uint32_t drops_run_picture_changes(const drops_run* run) {
  return static_cast<std::uint32_t>(run->session.picture_changes());
}

const int16_t* drops_run_take_samples(drops_run* run, size_t* count) {
  const std::vector<std::int16_t>& samples = run->session.take_samples();
  *count = samples.size();
  return samples.data();
}

const char* drops_run_take_trace(drops_run* run, size_t* length) {
  const std::string& lines = run->session.take_trace();
  *length = lines.size();
  return lines.data();
}

void drops_run_destroy(drops_run* run) {
  delete run;
}

}  // extern "C"
