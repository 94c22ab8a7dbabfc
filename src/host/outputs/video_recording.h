// SPDX-License-Identifier: MIT
// --record-video: the screen as shown at every display refresh, for the run's virtual time,
// as an MP4 (with the beeper as its sound; made by the MP4 module, see modules.h) or a
// GIF. Frame k of a recording is the screen shown at virtual time k / 56.42 s: the frame
// of the last refresh at or before then, and the first refresh's frame before it (as for
// screenshots).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "machine/clock.h"
#include "machine/frame.h"
#include "machine/host_interface.h"

namespace drops::host {

// What a file format does with the frames of a recording.
class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;

  // Starts the file at `path`. False with `error` when it cannot be started.
  virtual bool open(const std::string& path, std::string& error) = 0;
  // The next frame, shown for one frame period (1/56.42 s).
  virtual void add_frame(const machine::Frame& frame) = 0;
  // The last frame shown for `periods` more frame periods.
  virtual void extend(std::uint64_t periods) = 0;
  virtual void add_beeper(const machine::BeeperChange& /*change*/) {}
  // The sound up to virtual time `now`.
  virtual void catch_up(machine::Cycles /*now*/) {}
  // The work of finish() short of putting the file in place (sound up to `end`), where
  // memory may still run out (std::bad_alloc); finish() then only commits.
  virtual void complete(machine::Cycles /*end*/) {}
  // Completes the file (sound up to `end`) and puts it in place. False with `error`; then
  // nothing is left at the path.
  virtual bool finish(machine::Cycles end, std::string& error) = 0;
};

enum class VideoFormat { kMp4, kGif };
// An MP4's pictures: as they look (CRF 18) or exactly the frames' (x264's lossless mode,
// for archives: the decoded planes are the frames' colours in BT.601, pixel for pixel).
// A GIF is exact either way.
enum class VideoQuality { kNormal, kLossless };
// A recording's pictures: the screen's own 640 x 400 pixels, or each pixel doubled into a
// 2 x 2 square (1280 x 800, nearest neighbour, so nothing is blurred). Unless asked, each
// format takes its own: an MP4 doubled, so that each pixel has colours of its own in the
// 4:2:0 video players expect, and a GIF native, a quarter of the size.
enum class VideoSize { kNative, kDoubled };
// The size a recording in `format` has when `asked` (--video-size) leaves it to the format.
VideoSize video_size_for(VideoFormat format, std::optional<VideoSize> asked);

// The format a path's extension names (.mp4 or .gif, in any case), or nothing.
std::optional<VideoFormat> video_format_of(std::string_view path);

// Whether this build and installation can write MP4 files (its MP4 module loads).
bool mp4_recording_available();

// The number of frame periods that start before virtual time `time`.
std::uint64_t video_frames_before(machine::Cycles time);

class VideoRecording {
 public:
  // `filtered_sound`: an MP4's sound through the speaker filter.
  VideoRecording(VideoFormat format, std::uint32_t timer_clock_hz,
                 VideoQuality quality = VideoQuality::kNormal, bool filtered_sound = false,
                 std::optional<VideoSize> size = std::nullopt);
  explicit VideoRecording(std::unique_ptr<VideoEncoder> encoder) : encoder_(std::move(encoder)) {}

  // False with `error` when the file cannot be started or its format is not available.
  bool open(const std::string& path, std::string& error);

  // Nothing at or after virtual time `end` is recorded (--duration).
  void set_end(machine::Cycles end) { end_ = end; }
  machine::Cycles end() const { return end_; }
  // Whether the frame of the refresh at virtual time `time` belongs to the recording.
  bool wants(machine::Cycles time) const { return time < end_; }

  // The frame the display scanned out at virtual time `time`.
  void add_refresh(const machine::Frame& frame, machine::Cycles time);
  void add_beeper(const machine::BeeperChange& change) { encoder_->add_beeper(change); }
  void catch_up(machine::Cycles now) { encoder_->catch_up(now < end_ ? now : end_); }

  // Ends the recording at virtual time `now` (or at its end, if earlier): the last frame
  // lasts until then. `screen` is the screen now, the one frame of a run that ended before
  // its first refresh.
  // The encoder's work up to the commit (see VideoEncoder::complete); finish() after it
  // commits what was completed.
  void complete(const machine::Frame& screen, machine::Cycles now);
  bool finish(const machine::Frame& screen, machine::Cycles now, std::string& error);

  std::uint64_t frames() const { return frames_; }

 private:
  std::string unavailable_;  // why there is no encoder (made before it)
  std::unique_ptr<VideoEncoder> encoder_;
  machine::Cycles end_ = machine::kNever;
  std::uint64_t frames_ = 0;  // frame periods given to the encoder
  bool completed_ = false;
};

}  // namespace drops::host
