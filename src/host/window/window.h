// SPDX-License-Identifier: MIT
// The window front end: the emulated screen in an SDL window, the beeper on the audio
// device, the window's keys as the PC-98 keyboard. Virtual time follows wall time at
// --speed (1 by default) by sleeping between refreshes; the newest frame is shown at most
// once per refresh of the host's display, and the host's display never paces the machine.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/run/run_host.h"
#include "host/window/hotkeys.h"
#include "host/window/key_mapping.h"
#include "host/window/number_row.h"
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
  machine::MachineConfig machine_config() const override;
  bool finish(session::Session& session, std::string& error) override;

 protected:
  bool live_keys() const override { return true; }
  void loop(session::Session& session) override;

 private:
  using WallClock = std::chrono::steady_clock;

  explicit WindowHost(const Options& options);
  void handle_events(session::Session& session);
  void handle(const SDL_Event& event, session::Session& session);
  void use_hotkey(HostHotkey hotkey, session::Session& session);
  // The on-screen display and the title, from where the run stands.
  void show_status(session::Session& session);
  // Ends the run once the X server has refused a request (x_errors.h).
  void end_if_x_failed(session::Session& session);
  void present(session::Session& session);
  void save_screenshot();
  void toggle_recording(session::Session& session);
  bool stop_recording(session::Session& session);
  // The timeline over the picture while the pointer moves (or pinned by its hotkey).
  void show_timeline(session::Session& session);
  void seek_on_timeline(session::Session& session, int x, bool drag);

  SdlSession sdl_;
  std::unique_ptr<WindowScreen> screen_;
  WindowSound sound_;
  Osd osd_;
  TypedText typed_text_;
  NumberRow number_row_;  // the layout's characters on the keys 1..0
  bool kana_lock_ = false;  // the PC-98's カナ lock (the Japanese keyboard's カタカナ/ひらがな)
  // The recording started from the window (Ctrl+Alt+V).
  std::string state_path_;  // what the window remembers between runs (window_state.h)
  std::unique_ptr<Recording> recording_;
  std::string recording_name_;                // as the display shows it
  std::vector<std::string> recording_names_;  // its files (the video, a GIF's sound)
  WallClock::time_point last_status_{};
  bool end_asked_ = false;
  bool x_failed_ = false;  // the X server refused a request of the window
  std::uint64_t shown_picture_ = ~std::uint64_t{0};
  // Fullscreen, the pointer goes after a while without movement, and comes back with it.
  void hide_idle_pointer();
  WallClock::time_point pointer_moved_{};
  bool pointer_hidden_ = false;
  std::string seek_said_;      // what the seek under way is ("10 s back"), for its landing
  std::string silent_reason_;  // why no sound plays ("no sound device"), empty when it does
  WallClock::duration present_interval_{};
  WallClock::time_point next_present_{};    // when the next frame may be shown
  bool timeline_pinned_ = false;            // Ctrl+Alt+T
  WallClock::time_point timeline_until_{};  // shown until then after the pointer moved
  bool dragging_on_timeline_ = false;
};

}  // namespace drops::host
