// SPDX-License-Identifier: MIT
#include "host/window/window.h"

#include <fcntl.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fmt/format.h>

#include "host/cli/key_script.h"
#include "host/outputs/audio_recording.h"
#include "host/outputs/new_file.h"
#include "host/outputs/png.h"
#include "host/outputs/video_recording.h"
#include "host/run/end_signals.h"
#include "host/system/language.h"
#include "host/system/local_time.h"
#include "host/system/streams.h"
#include "host/terminal/shown_text.h"
#include "host/window/key_mapping.h"
#include "host/window/number_row.h"
#include "host/window/window_state.h"
#include "host/window/x_errors.h"
#include "machine/machine.h"
#include "session/player.h"

namespace drops::host {

namespace {

// The layout as the hotkeys look it up: the number row as the X server has it, the rest as
// SDL has it (hotkeys.h's LayoutLookup is a plain function).
const NumberRow* g_number_row = nullptr;
SDL_Scancode layout_lookup(SDL_Keycode character) {
  if (g_number_row) {
    if (const SDL_Scancode key = g_number_row->key_of(character); key != SDL_SCANCODE_UNKNOWN) {
      return key;
    }
  }
  return SDL_GetScancodeFromKey(character);
}

// A message on standard error, shown as untrusted text is (names and system messages).
void report(const std::string& message) {
  // For a person: on Windows in UTF-16 to a console, in its code page redirected.
  system::write_text(2, error_report(message));
}

using namespace std::chrono_literals;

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

// A window left when the X server refused its requests: never destroyed, and still
// reachable for leak checkers.
WindowScreen* g_left_screen = nullptr;

// How often the title and the on-screen display follow the run.
constexpr auto kStatusInterval = 100ms;

using session::speed_text;

// The longest the loop waits for an event before it looks at the run again: a hotkey
// answers within it at every speed.
constexpr auto kLongestWait = 10ms;
// Fullscreen, the pointer is hidden once it has not moved for this long.
constexpr auto kPointerIdle = 1s;
// An unthrottled run gives the loop back control after this much virtual time.
constexpr machine::Cycles kUnthrottledSlice = machine::kCyclesPerSecond / 50;
// The timeline stays this long after the pointer last moved.
constexpr auto kTimelineShown = 2s;

}  // namespace

WindowHost::WindowHost(const Options& options) : RunHost(options, 1.0) {}

WindowHost::~WindowHost() = default;

std::unique_ptr<WindowHost> WindowHost::open(const Options& options, std::string& error) {
  std::unique_ptr<WindowHost> host(new WindowHost(options));
  bool video = false;
  {
    const QuietStandardError quiet;  // the display libraries' own complaints while SDL looks
    catch_x_errors();
    video = host->sdl_.open_video(error);
  }
  if (!video) return nullptr;
  // What the window was when it was last left, where the command line and the settings
  // file leave it to that.
  host->state_path_ = user_window_state_path();
  const WindowState state = load_window_state(host->state_path_);
  auto left_to_state = [&options](std::string_view key) {
    return std::find(options.given.begin(), options.given.end(), key) == options.given.end();
  };
  const int scale = left_to_state("scale") && state.scale ? *state.scale : options.window_scale;
  const bool fullscreen =
      left_to_state("fullscreen") && state.fullscreen ? *state.fullscreen : options.fullscreen;
  host->screen_ = WindowScreen::open(scale, fullscreen, error);
  if (!host->screen_) return nullptr;
  if (!fullscreen && state.x && state.y) host->screen_->place(*state.x, *state.y);
  host->present_interval_ = std::chrono::duration_cast<WallClock::duration>(
      std::chrono::duration<double>(1.0 / host->screen_->refresh_rate_hz()));

  host->sound_.set_muted(left_to_state("mute") && state.mute ? *state.mute : options.mute);
  host->sound_.set_volume(left_to_state("volume") && state.volume ? *state.volume : options.volume);
  // An unthrottled run is too fast to be heard: no device.
  if (!std::isfinite(options.speed.value_or(1.0))) {
    host->silent_reason_ = tr("no sound at full speed");
    return host;
  }
  std::string audio_error;
  bool audio = false;
  {
    const QuietStandardError quiet;
    audio = host->sdl_.open_audio(audio_error) && host->sound_.open(AudioSettings{}, audio_error);
  }
  if (!host->sound_.playing()) host->sdl_.close_audio();
  if (!audio) {
    report(tr_format("no audio device ({}); running silent", audio_error));
    host->silent_reason_ = tr("no sound device: nothing plays");
  }
  return host;
}

machine::MachineConfig WindowHost::machine_config() const {
  machine::MachineConfig config = RunHost::machine_config();
  if (!options().keys) config.stdin_is_console = !is_file_or_pipe(0);
  config.stdout_is_console = !is_file_or_pipe(1);
  return config;
}

bool WindowHost::finish(session::Session& session, std::string& error) {
  const bool recorded = stop_recording(session);
  if (screen_) {
    WindowState state;
    state.volume = sound_.volume();
    state.mute = sound_.muted();
    state.fullscreen = screen_->fullscreen();
    if (!screen_->fullscreen()) {
      int x = 0, y = 0;
      screen_->position(x, y);
      state.scale = screen_->scale();
      state.x = x;
      state.y = y;
    } else {
      // The windowed size and place stay as they were last left.
      const WindowState before = load_window_state(state_path_);
      state.scale = before.scale;
      state.x = before.x;
      state.y = before.y;
    }
    std::string state_error;
    if (!save_window_state(state_path_, state, state_error)) {
      report(tr_format("the window's state is not kept: {}", state_error));
    }
  }
  // The window goes at once; the output files are finished after it. A window the X
  // server has refused requests for is left as it is: SDL would wait forever for the answers
  // of a window that may be gone, and the process's end takes it anyway.
  if (x_failed_) {
    g_left_screen = screen_.release();
    sdl_.leave_video();
  }
  screen_.reset();
  const bool finished = RunHost::finish(session, error);
  return finished && recorded;
}

void WindowHost::loop(session::Session& session) {
  session.set_pause_on_focus_loss(options().pause_on_focus_loss);
  number_row_.read();
  g_number_row = &number_row_;
  pointer_moved_ = WallClock::now();
  for (;;) {
    handle_events(session);
    hide_idle_pointer();
    end_if_x_failed(session);
    end_if_signalled(session);
    machine::Cycles target = session.paced_target(wall_clock_us());
    if (target == machine::kNever && !session.seeking()) target = session.now() + kUnthrottledSlice;
    const bool going = session.advance_to(target);
    sound_.play(session.take_sound());
    sound_.play_ahead(session.sound_ahead());
    if (const std::optional<session::SeekLanding> landing = session.take_landing()) {
      const std::string at = format_seconds(session.now());
      // Which jump it was, and where it landed.
      const std::string jump = seek_said_.empty() ? "" : seek_said_ + ": ";
      seek_said_.clear();
      switch (*landing) {
        case session::SeekLanding::kTarget:
          osd_.say(jump + tr_format("at {} s", at), WallClock::now());
          break;
        case session::SeekLanding::kAwaitingKey:
          osd_.say(jump + tr_format("at {} s: the run's end, waiting for a key", at),
                   WallClock::now());
          break;
        case session::SeekLanding::kRunEnded:
          osd_.say(tr_format("the run ended at {} s", at), WallClock::now());
          break;
      }
      last_status_ = {};
    }
    present(session);
    show_timeline(session);
    const WallClock::time_point now = WallClock::now();
    if (now - last_status_ >= kStatusInterval) {
      last_status_ = now;
      show_status(session);
    }
    if (!going || !screen_) return;
    if (session.seeking() && !session.rewinding()) continue;
    // Wait for an event until the next refresh is due (or, paused, a while).
    const std::int64_t wall = wall_clock_us();
    const std::int64_t due_us = session.wall_time_of_next_refresh(wall).value_or(wall + 10'000);
    const auto wait = std::min<std::int64_t>(
        due_us - wall, std::chrono::duration_cast<std::chrono::microseconds>(kLongestWait).count());
    if (wait <= 0) continue;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>((wait + 999) / 1000))) {
      handle(event, session);
    }
  }
}

void WindowHost::hide_idle_pointer() {
  if (!screen_) return;
  const bool fullscreen = screen_->fullscreen();
  if (!fullscreen && pointer_hidden_) {
    SDL_ShowCursor(SDL_ENABLE);
    pointer_hidden_ = false;
  } else if (fullscreen && !pointer_hidden_ && WallClock::now() - pointer_moved_ >= kPointerIdle) {
    SDL_ShowCursor(SDL_DISABLE);
    pointer_hidden_ = true;
  }
}

void WindowHost::end_if_x_failed(session::Session& session) {
  if (x_failed_) return;
  if (x_connection_lost()) {
    report(
        tr("the connection to the X server was lost; the run ends as if the window were "
           "closed"));
    end_asked_ = true;
    x_failed_ = true;
    session.request_end();
    return;
  }
  const std::optional<std::string> failure = take_x_error();
  if (!failure) return;
  // The window may be gone or no longer drawn: the run ends as when it is closed, with
  // every output written.
  report(
      tr_format("the X server refused a request of the window ({}); the run ends as if the "
                "window were closed",
                *failure));
  end_asked_ = true;
  x_failed_ = true;
  session.request_end();
}

void WindowHost::present(session::Session& session) {
  if (!screen_ || session.picture_changes() == shown_picture_) return;
  // One frame per refresh of the host's display, on average: the first frame after each
  // of its refresh times is shown (a long pause does not make up for the frames missed).
  // Paused, the picture of the stop is shown at once: the one a screenshot of this time
  // gives.
  const WallClock::time_point wall_now = WallClock::now();
  if (wall_now < next_present_ && !session.paused()) return;
  next_present_ = std::max(next_present_ + present_interval_, wall_now - present_interval_);
  shown_picture_ = session.picture_changes();
  screen_->show(session.frame());
}

void WindowHost::show_timeline(session::Session& session) {
  if (!screen_) return;
  const bool shown =
      timeline_pinned_ || dragging_on_timeline_ || WallClock::now() < timeline_until_;
  if (!shown) {
    screen_->set_timeline(std::nullopt);
    return;
  }
  const session::RunFuture& future = session.future();
  screen_->set_timeline(TimelineMarks{.present = session.position(),
                                      .end = std::max<machine::Cycles>(future.end, 1),
                                      .landings = future.landings});
}

void WindowHost::seek_on_timeline(session::Session& session, int x, bool drag) {
  const machine::Cycles end = std::max<machine::Cycles>(session.future().end, 1);
  const machine::Cycles at = timeline_time_at(screen_->picture_in_window(), end, x);
  // A drag asks again only once the seek before has landed (each is a replay); a click
  // always asks.
  if (drag && session.seeking() && !session.rewinding()) return;
  session.seek_to(at);
  osd_.say(tr_format("to {} s", format_seconds(at)), WallClock::now());
  last_status_ = {};
}

void WindowHost::show_status(session::Session& session) {
  if (!screen_) return;
  const machine::Cycles now = session.rewinding() ? session.position() : session.now();
  const std::string where =
      tr_format("{:.3f} s  cycle {}  clock {}",
                static_cast<double>(now) / machine::kCyclesPerSecond, session.cycle_number(), now);
  std::string title = tr_format("drops - cycle {} - ", session.cycle_number());
  if (session.rewinding()) {
    osd_.set_status(tr_format("rewinding {}  at {}", speed_text(session.rewind_rate()), where));
    title += tr("rewinding");
  } else if (session.seeking()) {
    osd_.set_status(
        tr_format("seeking to {} s  at {}", format_seconds(session.seek_target()), where));
    title += tr("seeking");
  } else if (session.paused()) {
    osd_.set_status(tr_format("paused  {}", where));
    title += tr("paused");
  } else {
    osd_.set_status(recording_ ? tr_format("REC {}", recording_name_) : "");
    title += speed_text(session.pace());
  }
  if (recording_) title += tr(" - recording");
  screen_->set_title(title);
  screen_->set_overlay(osd_.lines(WallClock::now()));
}

void WindowHost::handle_events(session::Session& session) {
  SDL_Event event;
  while (screen_ && SDL_PollEvent(&event)) handle(event, session);
  const auto modifiers = static_cast<Uint16>(SDL_GetModState());
  session.set_held(grph_held(modifiers), ctrl_held(modifiers));
}

void WindowHost::handle(const SDL_Event& event, session::Session& session) {
  const std::vector<machine::KeyStroke> typed = typed_text_.keys_of(event);
  switch (event.type) {
    case SDL_QUIT:
      if (!end_asked_) {
        end_asked_ = true;
        session.request_end();
      }
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        handle(quit, session);
      } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                 event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        // --pause-on-focus-loss: paused while another window has the focus.
        const bool focused = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        if (session.set_focused(focused)) {
          osd_.say(focused ? tr("playing") : tr("paused while the window is not in focus"),
                   WallClock::now());
          last_status_ = {};
        }
        screen_->redraw();
      } else {
        screen_->redraw();
      }
      break;
    case SDL_KEYMAPCHANGED:
      number_row_.read();
      break;
    case SDL_KEYUP:
      // Fast-forward lasts while its key is held, whatever is let go of first.
      if (session.fast_forward() &&
          is_hotkey_key(event.key.keysym.scancode,
                        number_row_.character(event.key.keysym.scancode, event.key.keysym.sym),
                        HostHotkey::kFastForward, layout_lookup)) {
        session.set_fast_forward(false);
        osd_.say(tr_format("speed {}", speed_text(session.pace())), WallClock::now());
      }
      // So does rewind: let go, the run goes on from the picture shown.
      if (session.rewinding() &&
          is_hotkey_key(event.key.keysym.scancode, event.key.keysym.sym, HostHotkey::kRewind)) {
        session.set_rewinding(false);
      }
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& key = event.key.keysym;
      // The character the layout puts on the key (SDL says a digit for the whole number
      // row: on AZERTY "-" is the 6 key's).
      const SDL_Keycode character = number_row_.character(key.scancode, key.sym);
      // F while fast-forward is held is the control's own, also once Ctrl and Alt are let
      // go before it: its repeats are no key of the program's.
      if (session.fast_forward() &&
          is_hotkey_key(key.scancode, character, HostHotkey::kFastForward, layout_lookup)) {
        break;
      }
      if (session.rewinding() && is_hotkey_key(key.scancode, key.sym, HostHotkey::kRewind)) break;
      if (const std::optional<HostHotkey> hotkey =
              host_hotkey_for(key.scancode, character, key.mod, layout_lookup)) {
        if (!event.key.repeat) use_hotkey(*hotkey, session);
        break;
      }
      if (key.scancode == kKanaLockKey) {
        if (!event.key.repeat) {
          kana_lock_ = !kana_lock_;
          osd_.say(kana_lock_ ? tr("kana on") : tr("kana off"), WallClock::now());
        }
        break;
      }
      if (const auto stroke = key_stroke_for(key.scancode, key.mod, kana_lock_)) {
        session.press_key(*stroke);
      }
      break;
    }
    case SDL_TEXTINPUT:
      for (const machine::KeyStroke& stroke : typed) session.press_key(stroke);
      break;
    case SDL_MOUSEMOTION:
      // Fullscreen, a pointer hidden for keeping still comes back.
      pointer_moved_ = WallClock::now();
      if (pointer_hidden_) {
        SDL_ShowCursor(SDL_ENABLE);
        pointer_hidden_ = false;
      }
      // Over the picture's lower part, as players show their controls.
      if (near_timeline(screen_->picture_in_window(), event.motion.x, event.motion.y)) {
        timeline_until_ = WallClock::now() + kTimelineShown;
      }
      if (dragging_on_timeline_) seek_on_timeline(session, event.motion.x, /*drag=*/true);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button == SDL_BUTTON_LEFT &&
          on_timeline(screen_->picture_in_window(), event.button.x, event.button.y)) {
        dragging_on_timeline_ = true;
        timeline_until_ = WallClock::now() + kTimelineShown;
        seek_on_timeline(session, event.button.x, /*drag=*/false);
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT) dragging_on_timeline_ = false;
      break;
    default:
      break;
  }
}

void WindowHost::use_hotkey(HostHotkey hotkey, session::Session& session) {
  const WallClock::time_point wall_now = WallClock::now();
  last_status_ = {};
  if (const std::optional<std::string> said = session::perform(session, hotkey)) {
    osd_.say(shown_action(*said), wall_now);
    // A seek's landing says which jump it was.
    seek_said_ = session.seeking() ? shown_action(*said) : "";
    return;
  }
  switch (hotkey) {
    case HostHotkey::kToggleFullscreen:
      screen_->toggle_fullscreen();
      pointer_moved_ = wall_now;
      osd_.say(
          screen_->fullscreen() ? tr("fullscreen (Alt+Enter for a window)") : tr("in a window"),
          wall_now);
      break;
    case HostHotkey::kScreenshot:
      save_screenshot();
      break;
    case HostHotkey::kToggleMute:
      sound_.set_muted(!sound_.muted());
      osd_.say((sound_.muted() ? tr("muted") : tr("sound on")) +
                   (silent_reason_.empty() ? "" : " (" + silent_reason_ + ")"),
               wall_now);
      break;
    case HostHotkey::kVolumeDown:
    case HostHotkey::kVolumeUp: {
      const int step =
          hotkey == HostHotkey::kVolumeUp ? session::kVolumeStep : -session::kVolumeStep;
      sound_.set_volume(std::clamp(sound_.volume() + step, 0, 100));
      if (sound_.muted()) sound_.set_muted(false);
      osd_.say(tr_format("volume {} %", sound_.volume()) +
                   (silent_reason_.empty() ? "" : " (" + silent_reason_ + ")"),
               wall_now);
      break;
    }
    case HostHotkey::kToggleRecording:
      toggle_recording(session);
      break;
    case HostHotkey::kSaveKeys:
      osd_.say(save_keys_so_far(session), wall_now);
      break;
    case HostHotkey::kTimeline:
      timeline_pinned_ = !timeline_pinned_;
      timeline_until_ = {};
      break;
    case HostHotkey::kShowKeys: {
      std::vector<std::string> panel;
      if (!osd_.has_panel()) {
        panel.emplace_back(tr("Keys of the window (Ctrl+Alt+H again hides this):"));
        for (const Hotkey& key : hotkeys()) {
          if (key.keys.empty()) continue;
          std::string keys(key.keys);
          keys.resize(std::max<std::size_t>(keys.size(), 11), ' ');
          panel.push_back(" " + keys + " " + tr(key.what));
        }
      }
      osd_.set_panel(std::move(panel));
      break;
    }
    default:
      break;
  }
}

void WindowHost::save_screenshot() {
  const machine::Frame* shown = screen_->shown();
  if (!shown) return;
  // The name is taken first, never through a link or over a file that has it.
  const NewFiles taken = take_new_files(dated_stem(), {".png"});
  std::string error = taken.error;
  if (error.empty() && !write_png(taken.paths[0], frame_image(*shown), error)) {
    give_back_new_file(taken.paths[0]);
  }
  if (!error.empty()) {
    report(tr_format("screenshot: {}", error));
    osd_.say(tr_format("no screenshot: {}", error), WallClock::now());
    return;
  }
  osd_.say(tr_format("screenshot saved to {}", shown_text(taken.paths[0])), WallClock::now());
}

void WindowHost::toggle_recording(session::Session& session) {
  if (recording_) {
    stop_recording(session);
    return;
  }
  // An MP4 with its sound where this build can write one, else a GIF with a WAV beside it.
  const VideoFormat format = mp4_recording_available() ? VideoFormat::kMp4 : VideoFormat::kGif;
  const NewFiles taken = take_new_files(
      dated_stem(), format == VideoFormat::kMp4 ? std::vector<std::string>{".mp4"}
                                                : std::vector<std::string>{".gif", ".wav"});
  std::string error = taken.error;
  auto recording = std::make_unique<Recording>(
      options().machine.timer_clock, session.shown_time(), std::nullopt,
      options().speaker == session::Speaker::kFiltered && !options().record_audio_exact);
  if (error.empty() && !recording->open_video(format, taken.paths[0], error,
                                              options().video_quality, options().video_size)) {
    for (const std::string& path : taken.paths) give_back_new_file(path);
  }
  if (!error.empty()) {
    osd_.say(tr_format("no recording: {}", error), WallClock::now());
    report(tr_format("recording: {}", error));
    return;
  }
  recording_names_ = taken.paths;
  const std::string& name = taken.paths[0];
  if (format == VideoFormat::kGif && !recording->open_sound(taken.paths[1], error)) {
    // Without its sound the GIF is still worth keeping.
    give_back_new_file(taken.paths[1]);
  }
  recording->start_with(session.beeper_now());
  recording_ = std::move(recording);
  recording_name_ = shown_text(name);
  session.add_recorder(recording_.get());
  osd_.say(tr_format("recording to {}", recording_name_), WallClock::now());
}

bool WindowHost::stop_recording(session::Session& session) {
  if (!recording_) return true;
  session.remove_recorder(recording_.get());
  machine::Frame frame;
  if (screen_ && screen_->shown()) {
    frame = *screen_->shown();
  } else {
    session.machine().display().compose(frame);
  }
  std::vector<std::string> errors;
  const bool ok = recording_->finish(frame, session.shown_time(), errors);
  recording_.reset();
  // A file the recording never wrote goes (an empty name taken for it).
  for (const std::string& path : recording_names_) give_back_new_file(path);
  recording_names_.clear();
  if (!ok) {
    report(tr_format("recording {}: {}", recording_name_, errors[0]));
    osd_.say(tr_format("recording failed: {}", errors[0]), WallClock::now());
    return false;
  }
  osd_.say(tr_format("recording saved to {}", recording_name_), WallClock::now());
  return true;
}

}  // namespace drops::host
