// SPDX-License-Identifier: MIT
#include "host/outputs/audio_recording.h"

namespace drops::host {

void AudioRecording::catch_up(machine::Cycles now) {
  renderer_.render_until(now, samples_);
  if (filtered_) filter_.filter(samples_);
  wav_.append(samples_);
  samples_.clear();
}

bool AudioRecording::finish(machine::Cycles end, std::string& error) {
  catch_up(end);
  return wav_.finish(error);
}

}  // namespace drops::host
