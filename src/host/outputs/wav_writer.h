// SPDX-License-Identifier: MIT
// 16-bit PCM mono WAV files, streamed: the header's sizes are filled in when the writer
// finishes, and the file appears whole then or not at all.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/outputs/atomic_file.h"

namespace drops::host {

class WavWriter {
 public:
  // False with `error` when the file cannot be started.
  bool open(const std::string& path, std::uint32_t sample_rate_hz, std::string& error);
  void append(std::span<const std::int16_t> samples);
  // Fills in the sizes and puts the file in place. False with `error`; nothing is left then.
  bool finish(std::string& error);

  std::uint64_t samples_written() const { return samples_; }

 private:
  void write_header();

  AtomicFile file_;
  std::uint32_t sample_rate_hz_ = 0;
  std::uint64_t samples_ = 0;
  bool full_ = false;  // the RIFF sizes are 32 bits: samples past that limit are dropped
};

}  // namespace drops::host
