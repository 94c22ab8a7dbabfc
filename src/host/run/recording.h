// SPDX-License-Identifier: MIT
// A recording of what the session shows: the video (MP4 or GIF), the sound (WAV), or both,
// as one recorder attached to the session. Every --record-video and --record-audio are one, from
// the run's first shown refresh; the window's recording hotkey starts another at any time.
// Times are the session's, from the recording's own start.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/outputs/audio_recording.h"
#include "host/outputs/video_recording.h"
#include "session/session.h"

namespace drops::host {

class Recording final : public session::Recorder {
 public:
  // `start`: the session time the recording starts at; `end_at`: the virtual time at which
  // it ends however the run goes on (--duration), or none.
  // `filtered_sound`: the sound as the speaker filter gives it (what --speaker filtered
  // plays), not the exact wave.
  Recording(std::uint32_t timer_clock_hz, machine::Cycles start,
            std::optional<machine::Cycles> end_at, bool filtered_sound = false);

  // Starts the files; false with `error` when one cannot be made.
  // `size`: the pictures' size, or none for the format's own.
  bool open_video(VideoFormat format, const std::string& path, std::string& error,
                  VideoQuality quality = VideoQuality::kNormal,
                  std::optional<VideoSize> size = std::nullopt);
  bool open_sound(const std::string& path, std::string& error);
  bool empty() const { return videos_.empty() && !sound_; }

  // The beeper as it stands when the recording starts.
  void start_with(const machine::BeeperChange& beeper) { add(beeper); }
  // Ends the files at session time `shown_time` (at the end given, if earlier); `screen`
  // is the screen then. False with a message in `errors` for each output that failed (each
  // is finished or abandoned, whatever the others do).
  // The video's work up to its commit (its last frames encoded), where memory may run out
  // (std::bad_alloc), before any output is committed; finish() then commits.
  void complete(const machine::Frame& screen, machine::Cycles shown_time);
  bool finish(const machine::Frame& screen, machine::Cycles shown_time,
              std::vector<std::string>& errors);

  void on_refresh(const session::Moment& moment) override;
  bool wants_frame(const session::Moment& moment) override;
  void on_frame(const machine::Frame& frame, const session::Moment& moment) override;
  void on_beeper(const machine::BeeperChange& change) override { add(change); }
  void on_seek_landed(session::SeekLanding how, const session::Moment& moment,
                      const machine::BeeperChange& beeper) override;

 private:
  void add(machine::BeeperChange change);
  // Session time as the recording's own time.
  machine::Cycles local(machine::Cycles session_time) const;
  machine::Cycles sound_end(machine::Cycles local_time) const;

  std::uint32_t timer_clock_hz_;
  bool filtered_sound_;
  machine::Cycles start_;
  std::optional<machine::Cycles> end_at_;
  machine::Cycles end_ = machine::kNever;  // end_at_ in the recording's time
  std::vector<VideoRecording> videos_;     // every --record-video, each a file of its own
  std::optional<AudioRecording> sound_;
};

}  // namespace drops::host
