// SPDX-License-Identifier: MIT
// SDL initialised for the window's lifetime: video and events always, audio when it can
// be. SDL's own SIGINT/SIGTERM handlers are left out: the run's end signals are ours.
#pragma once

#include <string>

namespace drops::host {

class SdlSession {
 public:
  SdlSession() = default;
  ~SdlSession();
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;

  // Initialises video and events. False with `error` when SDL cannot reach a display.
  bool open_video(std::string& error);
  // Initialises audio. False with `error` when SDL has no audio driver.
  bool open_audio(std::string& error);
  // Lets audio go again (no device was found: SDL's watch for new ones is not needed).
  void close_audio();
  // After the X server has refused the window's requests (its window may be gone): video is
  // never shut down, which would wait forever for the window's answers; the process ends
  // with it.
  void leave_video() { video_left_ = true; }

 private:
  bool video_ = false;
  bool video_left_ = false;
  bool audio_ = false;
};

}  // namespace drops::host
