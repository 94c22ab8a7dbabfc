// SPDX-License-Identifier: MIT
// --record-audio: the beeper rendered from virtual time into a WAV file as the run goes.
#pragma once

#include <string>
#include <vector>

#include "host/outputs/wav_writer.h"
#include "session/beeper_renderer.h"

namespace drops::host {

class AudioRecording {
 public:
  explicit AudioRecording(std::uint32_t timer_clock_hz) : renderer_(timer_clock_hz) {}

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
  WavWriter wav_;
  std::vector<std::int16_t> samples_;
};

}  // namespace drops::host
