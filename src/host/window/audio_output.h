// SPDX-License-Identifier: MIT
// The beeper's samples played through an SDL audio device. The front end puts samples in
// as it makes them (from virtual time); the device's callback only takes what was made,
// and plays silence when nothing is there or while muted. A small, near-constant lead of
// samples waits between the two, so the device never runs dry between two refreshes and
// the delay from a beeper change to its sound stays short.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <SDL_audio.h>

namespace drops::host {

// How many samples may wait for the device, not counting those made ahead (below). Below
// `least`, silence is added up to it (at the start, and after the device ran dry); above
// `most` (the device plays slower than samples come, or a stall ended), the oldest are
// dropped down to `trim_to`.
// The defaults suit 48 kHz, 128-sample buffers and refreshes 851 samples apart (a put
// every 17.7 ms, a buffer taken every 2.7 ms). Each put also brings the next refresh's
// samples made ahead, as they will be unless the beeper changes first, so a put that comes
// late does not leave the device dry: the device may run into those, and the put replaces
// what it has not played yet. So the lead can be short: when a put comes, the device is
// within 256 samples of its first sample, either way, and a landing is heard at most
// 5.3 ms after its time, with the buffer being played (a device that falls behind has 128
// samples dropped at a time); a put so late that the device has played more than 256 of
// the samples made ahead adds silence back up to the least lead. A device that takes
// larger buffers than asked for gets a lead longer by the difference.
struct SampleLead {
  std::size_t least = 595;
  std::size_t trim_to = 979;
  std::size_t most = 1107;
};

// The samples between the front end and the device, lock-protected; positions count every
// sample ever put in (silence added included) and every sample ever taken out (dropped
// included).
class SampleRing {
 public:
  explicit SampleRing(std::size_t capacity) : buffer_(capacity) {}

  // Adds `samples`, then brings the waiting samples within `lead`. The oldest samples are
  // dropped when the ring would overflow. The samples made ahead before are replaced: those
  // still waiting are dropped, and as many of `samples` as the device has played of them
  // are skipped.
  void put(std::span<const std::int16_t> samples, const SampleLead& lead);
  // Adds samples made ahead: the ones the next put() is expected to bring, played if it
  // comes late.
  void put_ahead(std::span<const std::int16_t> samples);
  // Fills `out` with the oldest waiting samples, the rest with silence; returns how many
  // came from the ring.
  std::size_t take(std::span<std::int16_t> out);

  // Waiting samples, not counting those made ahead.
  std::size_t waiting() const;
  // The position after the last sample put (not made ahead).
  std::uint64_t put_position() const;
  std::uint64_t taken_position() const;

 private:
  void push_locked(std::int16_t sample);
  void drop_locked(std::size_t count);

  mutable std::mutex mutex_;
  std::vector<std::int16_t> buffer_;
  std::size_t head_ = 0;   // index of the oldest waiting sample
  std::size_t size_ = 0;   // waiting, those made ahead included
  std::size_t ahead_ = 0;  // of them, made ahead (the newest)
  std::uint64_t put_ = 0;  // position after the last sample put (not made ahead)
  std::uint64_t taken_ = 0;
};

struct AudioSettings {
  int sample_rate_hz = 48'000;
  int buffer_samples = 128;  // one callback's worth: about 2.7 ms at 48 kHz
  SampleLead lead;
};

class AudioOutput {
 public:
  // Opens and starts the default audio device for 16-bit mono samples (SDL converts when
  // the device wants another format). Nothing, with `error` saying why, when there is no
  // device. SDL's audio subsystem must be initialised.
  static std::unique_ptr<AudioOutput> open(const AudioSettings& settings, std::string& error);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Samples made up to now, in the order they are to be heard.
  void play(std::span<const std::int16_t> samples) { ring_.put(samples, settings_.lead); }
  // The samples expected next, played if the next play() comes late (see SampleLead).
  void play_ahead(std::span<const std::int16_t> samples) { ring_.put_ahead(samples); }

  void set_muted(bool muted) { muted_ = muted; }
  bool muted() const { return muted_; }
  // 0 to 100 percent of full level.
  void set_volume(int percent) { volume_ = percent; }

  // Samples waiting for the device, and the positions of the ring (see SampleRing).
  std::size_t waiting() const { return ring_.waiting(); }
  std::uint64_t put_position() const { return ring_.put_position(); }
  std::uint64_t taken_position() const { return ring_.taken_position(); }
  const AudioSettings& settings() const { return settings_; }

 private:
  explicit AudioOutput(const AudioSettings& settings);
  static void callback(void* self, Uint8* stream, int length_bytes);

  AudioSettings settings_;
  SampleRing ring_;
  std::atomic<bool> muted_ = false;
  std::atomic<int> volume_ = 100;
  SDL_AudioDeviceID device_ = 0;
};

}  // namespace drops::host
