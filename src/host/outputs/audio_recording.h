// --record-audio: the beeper rendered from virtual time into a WAV file as the run goes.
#pragma once

#include <string>
#include <vector>

#include "api/beeper_renderer.h"
#include "host/outputs/wav_writer.h"

namespace drops::host {

class AudioRecording {
 public:
  explicit AudioRecording(std::uint32_t timer_clock_hz) : renderer_(timer_clock_hz) {}

  bool open(const std::string& path, std::string& error) {
    return wav_.open(path, api::kSampleRateHz, error);
  }
  void add(const platform::BeeperChange& change) { renderer_.add(change); }
  // Writes the samples up to virtual time `now`.
  void catch_up(platform::Cycles now);
  // Writes the rest up to `end` (the end of the run) and puts the file in place.
  bool finish(platform::Cycles end, std::string& error);

 private:
  api::BeeperRenderer renderer_;
  WavWriter wav_;
  std::vector<std::int16_t> samples_;
};

}  // namespace drops::host
