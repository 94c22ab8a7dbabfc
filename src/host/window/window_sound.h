// The window's sound: the beeper rendered from virtual time and played on the audio
// device. At each refresh the samples up to the current virtual time are made and handed
// to the device, with those of the next refresh made ahead; at a speed other than 1 they are taken
// at that rate, so the sound runs as fast as the picture (its pitch with it). Unthrottled runs are
// silent.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "api/beeper_renderer.h"
#include "host/window/audio_output.h"
#include "platform/clock.h"
#include "platform/host_interface.h"

namespace drops::host {

// Virtual-time samples to device samples at a speed: device sample n is virtual sample
// floor(n x speed), so the sound lasts 1/speed as long and sounds speed times as high.
class SpeedResampler {
 public:
  explicit SpeedResampler(double speed) : speed_(speed) {}

  // Appends to `out` the device samples that come from `in`, the next virtual samples.
  void convert(std::span<const std::int16_t> in, std::vector<std::int16_t>& out);

 private:
  double speed_;
  double next_ = 0;              // the virtual sample the next device sample is
  std::uint64_t converted_ = 0;  // virtual samples given so far
};

class WindowSound {
 public:
  // `speed`: virtual seconds per wall second.
  WindowSound(std::uint32_t timer_clock_hz, double speed);

  // Opens the audio device. False with `error` when there is none: the run stays silent.
  bool open(const AudioSettings& settings, std::string& error);
  bool playing() const { return output_ != nullptr; }

  void on_beeper(const platform::BeeperChange& change);
  // Makes every sample due before virtual time `now` and gives it to the device, and the
  // next refresh's as they will be unless the beeper changes, made ahead (see SampleLead).
  void catch_up(platform::Cycles now);

  void set_muted(bool muted);
  bool muted() const { return muted_; }
  void set_volume(int percent);
  int volume() const { return volume_; }
  // The sound from now on at `speed` (unthrottled: silent).
  void set_speed(double speed);

  // The device (for measurements); null while silent.
  const AudioOutput* output() const { return output_.get(); }

 private:
  double speed_;
  bool muted_ = false;
  int volume_ = 100;
  api::BeeperRenderer renderer_;
  SpeedResampler resampler_;
  std::unique_ptr<AudioOutput> output_;
  std::vector<std::int16_t> rendered_;
  std::vector<std::int16_t> out_;
};

}  // namespace drops::host
