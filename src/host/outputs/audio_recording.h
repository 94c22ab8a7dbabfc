// SPDX-License-Identifier: MIT
// --record-audio: the beeper rendered from virtual time into a WAV file as the run goes.
#pragma once

#include <string>
#include <vector>

#include "host/outputs/wav_writer.h"
#include "session/beeper_renderer.h"
#include "session/speaker_filter.h"

namespace drops::host {

class AudioRecording {
 public:
  // `filtered`: through the speaker filter (session/speaker_filter.h).
  explicit AudioRecording(std::uint32_t timer_clock_hz, bool filtered = false)
      : renderer_(timer_clock_hz), filtered_(filtered) {}

  bool open(const std::string& path, std::string& error) {
    return wav_.open(path, session::kSampleRateHz, error);
  }
  void add(const machine::BeeperChange& change) { renderer_.add(change); }
  // Writes the samples up to virtual time `now`.
  void catch_up(machine::Cycles now);
  // Writes the rest up to `end` (the end of the run) and puts the file in place.
  bool finish(machine::Cycles end, std::string& error);

 private:
  session::BeeperRenderer renderer_;
  bool filtered_;
  session::SpeakerFilter filter_;
  WavWriter wav_;
  std::vector<std::int16_t> samples_;
};

}  // namespace drops::host
