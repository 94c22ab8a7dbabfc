// The window front end: the emulated screen in an SDL window, the beeper on the audio
// device, the window's keys as the PC-98 keyboard. Virtual time follows wall time at
// --speed (1 by default) by sleeping between refreshes; the newest frame is shown at most
// once per refresh of the host's display, and the host's display never paces the machine.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "host/outputs/audio_recording.h"
#include "host/outputs/video_recording.h"
#include "host/run/run_host.h"
#include "host/window/hotkeys.h"
#include "host/window/key_mapping.h"
#include "host/window/osd.h"
#include "host/window/sdl_session.h"
#include "host/window/window_screen.h"
#include "host/window/window_sound.h"

union SDL_Event;

namespace drops::host {

class WindowHost : public RunHost {
 public:
  // Opens the window (and the audio device, saying on standard error when there is none).
  // Nothing, with `error` saying why, when no window can be shown.
  static std::unique_ptr<WindowHost> open(const Options& options, std::string& error);
  ~WindowHost() override;

  // In a window the window is the console: standard input and output count as
  // redirected only when they are a file or a pipe.
  platform::MachineConfig machine_config() const override;

  void start(platform::Machine& machine) override;
  bool finish(platform::Machine& machine, std::string& error) override;
  void on_refresh(platform::Machine& machine) override;
  bool wants_frame(platform::Cycles now) override;
  void on_frame(const platform::Frame& frame, platform::Cycles now) override;
  void on_beeper(const platform::BeeperChange& change) override;

 protected:
  void on_seek_done(const platform::BeeperChange& beeper) override;

 private:
  using WallClock = std::chrono::steady_clock;

  explicit WindowHost(const Options& options);
  void handle_events(platform::Machine& machine);
  void handle(const SDL_Event& event, platform::Machine& machine);
  void press(platform::Machine& machine, const platform::KeyStroke& stroke);
  void use_hotkey(HostHotkey hotkey, platform::Machine& machine);
  // Waits here while paused: virtual time stands still, the window stays alive.
  void wait_while_paused(platform::Machine& machine);
  void set_speed(double speed);
  // The on-screen display and the title, from where the run stands.
  void show_status(platform::Machine& machine);
  void save_screenshot();
  void toggle_recording(platform::Machine& machine);
  bool stop_recording(platform::Machine& machine);

  SdlSession sdl_;
  std::unique_ptr<WindowScreen> screen_;
  WindowSound sound_;
  Osd osd_;
  TypedText typed_text_;
  // The recording started from the window (Ctrl+Alt+V): its video, and for a GIF its sound
  // beside it; session time at its start.
  std::optional<VideoRecording> recording_;
  std::optional<AudioRecording> recording_sound_;
  std::string recording_name_;
  platform::Cycles recording_start_ = 0;
  WallClock::time_point last_status_{};
  bool end_asked_ = false;
  bool present_due_ = false;
  WallClock::duration present_interval_{};
  WallClock::time_point next_present_{};  // when the next frame may be shown
  WallClock::time_point last_events_{};
};

}  // namespace drops::host
