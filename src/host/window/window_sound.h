// SPDX-License-Identifier: MIT
// The window's sound: the samples the session plays (the beeper, resampled for the speed)
// handed to the audio device, at the volume and mute the window sets.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/window/audio_output.h"

namespace drops::host {

class WindowSound {
 public:
  // Opens the audio device. False with `error` when there is none: the run stays silent.
  bool open(const AudioSettings& settings, std::string& error);
  bool playing() const { return output_ != nullptr; }

  // The next samples, at 48 kHz of wall time.
  void play(std::span<const std::int16_t> samples) {
    if (output_) output_->play(samples);
  }
  // The samples expected after those, made ahead: played only if the next ones come late
  // (see SampleLead).
  void play_ahead(std::span<const std::int16_t> samples) {
    if (output_) output_->play_ahead(samples);
  }

  void set_muted(bool muted);
  bool muted() const { return muted_; }
  void set_volume(int percent);
  int volume() const { return volume_; }

  // The device (for measurements); null while silent.
  const AudioOutput* output() const { return output_.get(); }

 private:
  bool muted_ = false;
  int volume_ = 100;
  std::unique_ptr<AudioOutput> output_;
};

}  // namespace drops::host
