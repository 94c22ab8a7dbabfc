// A recording of what the session shows: the video (MP4 or GIF), the sound (WAV), or both,
// as one recorder attached to the session. --record-video and --record-audio are one, from
// the run's first shown refresh; the window's recording hotkey starts another at any time.
// Times are the session's, from the recording's own start.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api/session.h"
#include "host/outputs/audio_recording.h"
#include "host/outputs/video_recording.h"

namespace drops::host {

class Recording final : public api::Recorder {
 public:
  // `start`: the session time the recording starts at; `end_at`: the virtual time at which
  // it ends however the run goes on (--duration), or none.
  Recording(std::uint32_t timer_clock_hz, platform::Cycles start,
            std::optional<platform::Cycles> end_at);

  // Starts the files; false with `error` when one cannot be made.
  bool open_video(VideoFormat format, const std::string& path, std::string& error);
  bool open_sound(const std::string& path, std::string& error);
  bool empty() const { return !video_ && !sound_; }

  // The beeper as it stands when the recording starts.
  void start_with(const platform::BeeperChange& beeper) { add(beeper); }
  // Ends the files at session time `shown_time` (at the end given, if earlier); `screen`
  // is the screen then. False with a message in `errors` for each output that failed (each
  // is finished or abandoned, whatever the others do).
  bool finish(const platform::Frame& screen, platform::Cycles shown_time,
              std::vector<std::string>& errors);

  void on_refresh(const api::Moment& moment) override;
  bool wants_frame(const api::Moment& moment) override;
  void on_frame(const platform::Frame& frame, const api::Moment& moment) override;
  void on_beeper(const platform::BeeperChange& change) override { add(change); }
  void on_seek_landed(api::SeekLanding how, const api::Moment& moment,
                      const platform::BeeperChange& beeper) override;

 private:
  void add(platform::BeeperChange change);
  // Session time as the recording's own time.
  platform::Cycles local(platform::Cycles session_time) const;
  platform::Cycles sound_end(platform::Cycles local_time) const;

  std::uint32_t timer_clock_hz_;
  platform::Cycles start_;
  std::optional<platform::Cycles> end_at_;
  platform::Cycles end_ = platform::kNever;  // end_at_ in the recording's time
  std::optional<VideoRecording> video_;
  std::optional<AudioRecording> sound_;
};

}  // namespace drops::host
