#include "host/window/window.h"

#include <fcntl.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include "host/cli/key_script.h"
#include "host/outputs/png.h"
#include "host/run/end_signals.h"
#include "host/system/local_time.h"
#include "host/system/streams.h"
#include "host/window/key_mapping.h"
#include "platform/machine.h"

namespace drops::host {

namespace {

using namespace std::chrono_literals;

// Events are looked at no more often than this (an unthrottled run refreshes thousands of
// times a second).
constexpr auto kEventInterval = 2ms;

// Standard error sent to the null device for the object's lifetime: the audio libraries that
// SDL tries print their own complaints while it looks for a device, and the run says
// once, itself, that there is none.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(::dup(2)) {
    const int null = ::open(system::kNullDevice, O_WRONLY);
    if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
    if (null >= 0) ::close(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};

// A file or a pipe; a terminal, a device such as /dev/null, or a socket (the system
// journal that a desktop launcher gives its programs) is not.
bool is_file_or_pipe(int fd) {
  const system::StreamKind kind = system::stream_kind(fd);
  return kind == system::StreamKind::kFile || kind == system::StreamKind::kPipe;
}

// How often the title and the on-screen display follow the run.
constexpr auto kStatusInterval = 100ms;
constexpr platform::Cycles kSeekStep = 10 * platform::kCyclesPerSecond;
constexpr int kVolumeStep = 10;

std::string speed_text(double speed) {
  if (!std::isfinite(speed)) return "max";
  if (speed >= 1) return fmt::format("{:g}x", speed);
  return fmt::format("1/{:g}x", 1 / speed);
}

// drops-YYYYmmdd-HHMMSS.EXT in the current folder, with -2, -3, ... when taken.
std::string dated_name(const std::string& extension) {
  const std::time_t now = std::time(nullptr);
  const std::tm local = system::local_time(now);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = std::string("drops-") + stamp;
  std::string name = base + extension;
  for (int n = 2; std::filesystem::exists(name); ++n)
    name = base + "-" + std::to_string(n) + extension;
  return name;
}

}  // namespace

WindowHost::WindowHost(const Options& options)
    : RunHost(options, 1.0), sound_(options.machine.timer_clock, options.speed.value_or(1.0)) {
  watch_run();  // the controls find cycles and landings in the run's events
}

WindowHost::~WindowHost() = default;

std::unique_ptr<WindowHost> WindowHost::open(const Options& options, std::string& error) {
  std::unique_ptr<WindowHost> host(new WindowHost(options));
  bool video = false;
  {
    const QuietStandardError quiet;  // the display libraries' own complaints while SDL looks
    video = host->sdl_.open_video(error);
  }
  if (!video) return nullptr;
  host->screen_ = WindowScreen::open(options.window_scale, options.fullscreen, error);
  if (!host->screen_) return nullptr;
  host->present_interval_ = std::chrono::duration_cast<WallClock::duration>(
      std::chrono::duration<double>(1.0 / host->screen_->refresh_rate_hz()));

  host->sound_.set_muted(options.mute);
  host->sound_.set_volume(options.volume);
  std::string audio_error;
  bool audio = false;
  {
    const QuietStandardError quiet;
    audio = host->sdl_.open_audio(audio_error) && host->sound_.open(AudioSettings{}, audio_error);
  }
  if (!host->sound_.playing()) host->sdl_.close_audio();
  if (!audio) {
    std::fprintf(stderr, "drops: no audio device (%s); running silent\n", audio_error.c_str());
  }
  return host;
}

platform::MachineConfig WindowHost::machine_config() const {
  platform::MachineConfig config = RunHost::machine_config();
  if (!options().keys) config.stdin_is_console = !is_file_or_pipe(0);
  config.stdout_is_console = !is_file_or_pipe(1);
  return config;
}

void WindowHost::start(platform::Machine& machine) {
  RunHost::start(machine);
  if (options().keys) apply_key_script(machine, *options().keys);
}

bool WindowHost::finish(platform::Machine& machine, std::string& error) {
  const bool recorded = stop_recording(machine);
  // The window goes at once; the output files are finished after it.
  screen_.reset();
  const bool finished = RunHost::finish(machine, error);
  return finished && recorded;
}

void WindowHost::on_refresh(platform::Machine& machine) {
  const WallClock::time_point now = WallClock::now();
  if (now - last_events_ >= kEventInterval) {
    last_events_ = now;
    handle_events(machine);
  }
  if (player().paused() && !holding_back()) wait_while_paused(machine);
  if (!holding_back()) {
    const platform::Cycles shown = player().session_time(machine.now());
    sound_.catch_up(shown);
    if (recording_) recording_->catch_up(shown - recording_start_);
    if (recording_sound_) recording_sound_->catch_up(shown - recording_start_);
  }
  if (now - last_status_ >= kStatusInterval) {
    last_status_ = now;
    show_status(machine);
  }
  RunHost::on_refresh(machine);
}

void WindowHost::on_seek_done(const platform::BeeperChange& beeper) {
  sound_.on_beeper(beeper);
  platform::BeeperChange local = beeper;
  local.time -= std::min(local.time, recording_start_);
  if (recording_) recording_->add_beeper(local);
  if (recording_sound_) recording_sound_->add(local);
  last_status_ = {};  // the status at once
}

void WindowHost::wait_while_paused(platform::Machine& machine) {
  show_status(machine);
  while (player().paused() && screen_ && !end_asked_ && !EndSignals::received() &&
         !player().seeking()) {
    if (player().take_step()) break;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 100)) handle(event, machine);
    show_status(machine);
  }
  restart_pacing();
}

void WindowHost::set_speed(double speed) {
  player().set_speed(speed);
  restart_pacing();
  sound_.set_speed(player().speed());
}

void WindowHost::show_status(platform::Machine& machine) {
  if (!screen_) return;
  const platform::Cycles now = machine.now();
  const std::string where = fmt::format("{:.3f} s  cycle {}  clock {}",
                                        static_cast<double>(now) / platform::kCyclesPerSecond,
                                        player().cycle_number(now), now);
  std::string title = fmt::format("drops - cycle {} - ", player().cycle_number(now));
  if (player().seeking()) {
    osd_.set_status(
        fmt::format("seeking to {} s  at {}", format_seconds(player().target()), where));
    title += "seeking";
  } else if (player().paused()) {
    osd_.set_status("paused  " + where);
    title += "paused";
  } else {
    osd_.set_status("");
    title += speed_text(player().speed());
  }
  screen_->set_title(title);
  screen_->set_overlay(osd_.lines(WallClock::now()));
}

bool WindowHost::wants_frame(platform::Cycles now) {
  present_due_ = screen_ && WallClock::now() >= next_present_ && !holding_back();
  return present_due_ || (recording_ && !holding_back()) || RunHost::wants_frame(now);
}

void WindowHost::on_frame(const platform::Frame& frame, platform::Cycles now) {
  RunHost::on_frame(frame, now);
  if (recording_ && !holding_back()) {
    recording_->add_refresh(frame, player().session_time(now) - recording_start_);
  }
  if (!present_due_) return;
  // One frame per refresh of the host's display, on average: the first frame after each
  // of its refresh times is shown (a long pause does not make up for the frames missed).
  const WallClock::time_point wall_now = WallClock::now();
  next_present_ = std::max(next_present_ + present_interval_, wall_now - present_interval_);
  screen_->show(frame);
}

void WindowHost::on_beeper(const platform::BeeperChange& change) {
  RunHost::on_beeper(change);
  if (holding_back()) return;
  platform::BeeperChange shown = change;
  shown.time = player().session_time(change.time);
  sound_.on_beeper(shown);
  shown.time -= std::min(shown.time, recording_start_);
  if (recording_) recording_->add_beeper(shown);
  if (recording_sound_) recording_sound_->add(shown);
}

void WindowHost::handle_events(platform::Machine& machine) {
  SDL_Event event;
  while (screen_ && SDL_PollEvent(&event)) handle(event, machine);
  if (!options().keys) {
    // A replay has only the keys' own GRPH and CTRL.
    const Uint16 modifiers = holding_back() ? 0 : static_cast<Uint16>(SDL_GetModState());
    machine.keyboard().set_held_modifiers(grph_held(modifiers), ctrl_held(modifiers));
  }
}

void WindowHost::press(platform::Machine& machine, const platform::KeyStroke& stroke) {
  // Keys typed while a seek runs would land in a past that is being replayed.
  if (options().keys || holding_back()) return;
  machine.keyboard().press(stroke);
  player().on_key(machine.now(), stroke);
}

void WindowHost::handle(const SDL_Event& event, platform::Machine& machine) {
  switch (event.type) {
    case SDL_QUIT:
      if (!end_asked_) {
        end_asked_ = true;
        machine.request_end();
      }
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        handle(quit, machine);
      } else {
        screen_->redraw();
      }
      break;
    case SDL_KEYUP:
      // Fast-forward lasts while its key is held, whatever is let go of first.
      if (player().fast_forward() && event.key.keysym.scancode == SDL_SCANCODE_F) {
        player().set_fast_forward(false);
        set_speed(player().chosen_speed());
        osd_.say("speed " + speed_text(player().speed()), WallClock::now());
      }
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& key = event.key.keysym;
      if (const std::optional<HostHotkey> hotkey = host_hotkey_for(key.scancode, key.mod)) {
        if (!event.key.repeat) use_hotkey(*hotkey, machine);
        break;
      }
      if (const auto stroke = key_stroke_for(key.scancode, key.mod)) press(machine, *stroke);
      break;
    }
    case SDL_TEXTINPUT:
      for (const platform::KeyStroke& stroke : text_input_strokes(event.text.text)) {
        press(machine, stroke);
      }
      break;
    default:
      break;
  }
}

void WindowHost::use_hotkey(HostHotkey hotkey, platform::Machine& machine) {
  const platform::Cycles now = machine.now();
  const WallClock::time_point wall_now = WallClock::now();
  switch (hotkey) {
    case HostHotkey::kToggleFullscreen:
      screen_->toggle_fullscreen();
      break;
    case HostHotkey::kScreenshot:
      save_screenshot();
      break;
    case HostHotkey::kToggleMute:
      sound_.set_muted(!sound_.muted());
      osd_.say(sound_.muted() ? "muted" : "sound on", wall_now);
      break;
    case HostHotkey::kVolumeDown:
    case HostHotkey::kVolumeUp: {
      const int step = hotkey == HostHotkey::kVolumeUp ? kVolumeStep : -kVolumeStep;
      sound_.set_volume(std::clamp(sound_.volume() + step, 0, 100));
      if (sound_.muted()) sound_.set_muted(false);
      osd_.say(fmt::format("volume {} %", sound_.volume()), wall_now);
      break;
    }
    case HostHotkey::kPause:
      player().set_paused(!player().paused());
      if (!player().paused()) restart_pacing();
      osd_.say(player().paused() ? "paused" : "playing", wall_now);
      break;
    case HostHotkey::kStep:
      if (player().paused()) {
        player().step();
      } else {
        player().set_paused(true);
        osd_.say("paused", wall_now);
      }
      break;
    case HostHotkey::kSlower:
    case HostHotkey::kFaster:
      set_speed(hotkey == HostHotkey::kFaster ? faster_speed(player().chosen_speed())
                                              : slower_speed(player().chosen_speed()));
      osd_.say("speed " + speed_text(player().speed()), wall_now);
      break;
    case HostHotkey::kFastForward:
      player().set_fast_forward(true);
      set_speed(player().chosen_speed());
      osd_.say("fast-forward", wall_now);
      break;
    case HostHotkey::kBack:
      player().seek_by(player().position(now), -static_cast<std::int64_t>(kSeekStep));
      osd_.say("10 s back", wall_now);
      break;
    case HostHotkey::kForward:
      player().seek_by(player().position(now), static_cast<std::int64_t>(kSeekStep));
      osd_.say("10 s on", wall_now);
      break;
    case HostHotkey::kPreviousCycle:
      player().previous_cycle(player().position(now));
      osd_.say("back to the cycle's start", wall_now);
      break;
    case HostHotkey::kNextCycle:
      player().next_cycle(player().position(now));
      osd_.say("on to the next cycle", wall_now);
      break;
    case HostHotkey::kNextLanding:
      player().next_landing(player().position(now));
      osd_.say("on to the next landing", wall_now);
      break;
    case HostHotkey::kRestart:
      player().restart(player().position(now));
      osd_.say("from the start", wall_now);
      break;
    case HostHotkey::kToggleRecording:
      toggle_recording(machine);
      break;
  }
  last_status_ = {};
}

void WindowHost::save_screenshot() {
  const platform::Frame* shown = screen_->shown();
  if (!shown) return;
  const std::string name = dated_name(".png");
  std::string error;
  if (!write_png(name, frame_image(*shown), error)) {
    std::fprintf(stderr, "drops: screenshot: %s\n", error.c_str());
    osd_.say("no screenshot: " + error, WallClock::now());
    return;
  }
  osd_.say("screenshot saved to " + name, WallClock::now());
}

void WindowHost::toggle_recording(platform::Machine& machine) {
  if (recording_) {
    stop_recording(machine);
    return;
  }
  // An MP4 with its sound where this build can write one, else a GIF with a WAV beside it.
  const VideoFormat format = mp4_recording_available() ? VideoFormat::kMp4 : VideoFormat::kGif;
  const std::string name = dated_name(format == VideoFormat::kMp4 ? ".mp4" : ".gif");
  std::string error;
  recording_.emplace(format, options().machine.timer_clock);
  if (!recording_->open(name, error)) {
    recording_.reset();
    osd_.say("no recording: " + error, WallClock::now());
    std::fprintf(stderr, "drops: recording: %s\n", error.c_str());
    return;
  }
  if (format == VideoFormat::kGif) {
    recording_sound_.emplace(options().machine.timer_clock);
    const std::string sound_name = name.substr(0, name.size() - 4) + ".wav";
    if (!recording_sound_->open(sound_name, error)) recording_sound_.reset();
  }
  recording_name_ = name;
  recording_start_ = player().shown_time(machine.now());
  platform::BeeperChange beeper = player().beeper();
  beeper.time = 0;
  recording_->add_beeper(beeper);
  if (recording_sound_) recording_sound_->add(beeper);
  osd_.say("recording to " + name, WallClock::now());
}

bool WindowHost::stop_recording(platform::Machine& machine) {
  if (!recording_) return true;
  const platform::Cycles end = player().shown_time(machine.now()) - recording_start_;
  platform::Frame frame;
  if (screen_ && screen_->shown()) {
    frame = *screen_->shown();
  } else {
    machine.display().compose(frame);
  }
  std::string error;
  bool ok = recording_->finish(frame, end, error);
  if (recording_sound_ && ok) ok = recording_sound_->finish(end, error);
  recording_.reset();
  recording_sound_.reset();
  if (!ok) {
    std::fprintf(stderr, "drops: recording %s: %s\n", recording_name_.c_str(), error.c_str());
    osd_.say("recording failed: " + error, WallClock::now());
    return false;
  }
  osd_.say("recording saved to " + recording_name_, WallClock::now());
  return true;
}

}  // namespace drops::host
