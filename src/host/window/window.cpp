#include "host/window/window.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "host/outputs/png.h"
#include "host/window/key_mapping.h"
#include "platform/machine.h"

namespace drops::host {

namespace {

using namespace std::chrono_literals;

// Events are looked at no more often than this (an unthrottled run refreshes thousands of
// times a second).
constexpr auto kEventInterval = 2ms;

// Standard error sent to /dev/null for the object's lifetime: the audio libraries that
// SDL tries print their own complaints while it looks for a device, and the run says
// once, itself, that there is none.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(::dup(2)) {
    const int null = ::open("/dev/null", O_WRONLY);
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
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  return S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode);
}

// drops-YYYYmmdd-HHMMSS.png in the current folder, with -2, -3, ... when taken.
std::string screenshot_name() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = std::string("drops-") + stamp;
  std::string name = base + ".png";
  for (int n = 2; std::filesystem::exists(name); ++n)
    name = base + "-" + std::to_string(n) + ".png";
  return name;
}

}  // namespace

WindowHost::WindowHost(const Options& options)
    : RunHost(options, 1.0), sound_(options.machine.timer_clock, options.speed.value_or(1.0)) {}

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
  // The window goes at once; the output files are finished after it.
  screen_.reset();
  return RunHost::finish(machine, error);
}

void WindowHost::on_refresh(platform::Machine& machine) {
  const WallClock::time_point now = WallClock::now();
  if (now - last_events_ >= kEventInterval) {
    last_events_ = now;
    handle_events(machine);
  }
  sound_.catch_up(machine.now());
  RunHost::on_refresh(machine);
}

bool WindowHost::wants_frame(platform::Cycles now) {
  present_due_ = screen_ && WallClock::now() >= next_present_;
  return present_due_ || RunHost::wants_frame(now);
}

void WindowHost::on_frame(const platform::Frame& frame, platform::Cycles now) {
  RunHost::on_frame(frame, now);
  if (!present_due_) return;
  // One frame per refresh of the host's display, on average: the first frame after each
  // of its refresh times is shown (a long pause does not make up for the frames missed).
  const WallClock::time_point wall_now = WallClock::now();
  next_present_ = std::max(next_present_ + present_interval_, wall_now - present_interval_);
  screen_->show(frame);
}

void WindowHost::on_beeper(const platform::BeeperChange& change) {
  RunHost::on_beeper(change);
  sound_.on_beeper(change);
}

void WindowHost::handle_events(platform::Machine& machine) {
  SDL_Event event;
  while (screen_ && SDL_PollEvent(&event)) handle(event, machine);
  if (!options().keys) {
    const Uint16 modifiers = static_cast<Uint16>(SDL_GetModState());
    machine.keyboard().set_held_modifiers(grph_held(modifiers), ctrl_held(modifiers));
  }
}

void WindowHost::press(platform::Machine& machine, const platform::KeyStroke& stroke) {
  if (!options().keys) machine.keyboard().press(stroke);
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
    case SDL_KEYDOWN: {
      const SDL_Keysym& key = event.key.keysym;
      if (const std::optional<HostHotkey> hotkey = host_hotkey_for(key.scancode, key.mod)) {
        if (event.key.repeat) break;
        switch (*hotkey) {
          case HostHotkey::kToggleFullscreen:
            screen_->toggle_fullscreen();
            break;
          case HostHotkey::kScreenshot:
            save_screenshot();
            break;
          case HostHotkey::kToggleMute:
            sound_.set_muted(!sound_.muted());
            break;
        }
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

void WindowHost::save_screenshot() {
  const platform::Frame* shown = screen_->shown();
  if (!shown) return;
  const std::string name = screenshot_name();
  std::string error;
  if (!write_png(name, frame_image(*shown), error)) {
    std::fprintf(stderr, "drops: screenshot: %s\n", error.c_str());
  }
}

}  // namespace drops::host
