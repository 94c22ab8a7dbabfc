// SPDX-License-Identifier: MIT
#include "host/window/window_sound.h"

namespace drops::host {

bool WindowSound::open(const AudioSettings& settings, std::string& error) {
  output_ = AudioOutput::open(settings, error);
  if (output_) {
    output_->set_muted(muted_);
    output_->set_volume(volume_);
  }
  return output_ != nullptr;
}

void WindowSound::set_volume(int percent) {
  volume_ = percent;
  if (output_) output_->set_volume(percent);
}

void WindowSound::set_muted(bool muted) {
  muted_ = muted;
  if (output_) output_->set_muted(muted);
}

}  // namespace drops::host
