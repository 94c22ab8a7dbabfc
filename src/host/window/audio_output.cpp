// SPDX-License-Identifier: MIT
#include "host/window/audio_output.h"

#include "session/player.h"

#include <algorithm>
#include <cstring>

namespace drops::host {

namespace {

constexpr std::size_t kRingSeconds = 2;

}  // namespace

void SampleRing::push_locked(std::int16_t sample) {
  if (size_ == buffer_.size()) drop_locked(1);
  buffer_[(head_ + size_) % buffer_.size()] = sample;
  ++size_;
}

void SampleRing::drop_locked(std::size_t count) {
  count = std::min(count, size_);
  head_ = (head_ + count) % buffer_.size();
  size_ -= count;
  taken_ += count;
  ahead_ = std::min(ahead_, size_);
}

void SampleRing::put(std::span<const std::int16_t> samples, const SampleLead& lead) {
  const std::lock_guard lock(mutex_);
  // The samples made ahead that still wait give way; those the device played stand for
  // the first of these.
  size_ -= ahead_;
  ahead_ = 0;
  const std::size_t played = taken_ > put_ ? static_cast<std::size_t>(taken_ - put_) : 0;
  const std::size_t skipped = std::min(played, samples.size());
  for (const std::int16_t sample : samples.subspan(skipped)) push_locked(sample);
  put_ += samples.size();
  if (size_ < lead.least) {
    // Silence for the time the device played nothing or ran ahead: from here on the
    // samples follow it.
    put_ = std::max(put_, taken_);
    while (size_ < lead.least && size_ < buffer_.size()) {
      push_locked(0);
      ++put_;
    }
  } else if (size_ > lead.most) {
    drop_locked(size_ - lead.trim_to);
  }
}

void SampleRing::put_ahead(std::span<const std::int16_t> samples) {
  const std::lock_guard lock(mutex_);
  // Only while the ring can hold them beside what waits.
  const std::size_t room = buffer_.size() - size_;
  for (const std::int16_t sample : samples.first(std::min(room, samples.size()))) {
    push_locked(sample);
    ++ahead_;
  }
}

std::size_t SampleRing::take(std::span<std::int16_t> out) {
  const std::lock_guard lock(mutex_);
  const std::size_t count = std::min(out.size(), size_);
  for (std::size_t i = 0; i < count; ++i) out[i] = buffer_[(head_ + i) % buffer_.size()];
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(count), out.end(), std::int16_t{0});
  drop_locked(count);
  return count;
}

std::size_t SampleRing::waiting() const {
  const std::lock_guard lock(mutex_);
  return size_ - ahead_;
}

std::uint64_t SampleRing::put_position() const {
  const std::lock_guard lock(mutex_);
  return put_;
}

std::uint64_t SampleRing::taken_position() const {
  const std::lock_guard lock(mutex_);
  return taken_;
}

AudioOutput::AudioOutput(const AudioSettings& settings)
    : settings_(settings),
      ring_(std::max<std::size_t>(static_cast<std::size_t>(settings.sample_rate_hz) * kRingSeconds,
                                  settings.lead.most + 1)) {}

std::unique_ptr<AudioOutput> AudioOutput::open(const AudioSettings& settings, std::string& error) {
  std::unique_ptr<AudioOutput> output(new AudioOutput(settings));
  SDL_AudioSpec wanted{};
  wanted.freq = settings.sample_rate_hz;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = static_cast<Uint16>(settings.buffer_samples);
  wanted.callback = &AudioOutput::callback;
  wanted.userdata = output.get();
  SDL_AudioSpec obtained{};
  output->device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (output->device_ == 0) {
    error = SDL_GetError();
    if (error.empty()) error = "no audio device";
    return nullptr;
  }
  if (obtained.samples > wanted.samples) {
    // The device plays larger buffers: the lead grows by the difference, or the device
    // would run dry before each put. Set before the device starts calling back.
    const std::size_t more = obtained.samples - wanted.samples;
    output->settings_.lead.least += more;
    output->settings_.lead.trim_to += more;
    output->settings_.lead.most += more;
  }
  SDL_PauseAudioDevice(output->device_, 0);
  return output;
}

AudioOutput::~AudioOutput() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
}

void AudioOutput::callback(void* self, Uint8* stream, int length_bytes) {
  auto& output = *static_cast<AudioOutput*>(self);
  const std::span<std::int16_t> samples(reinterpret_cast<std::int16_t*>(stream),
                                        static_cast<std::size_t>(length_bytes) / 2);
  output.ring_.take(samples);
  const double gain = session::volume_gain(output.volume_, output.muted_);
  if (gain <= 0) {
    std::memset(stream, 0, static_cast<std::size_t>(length_bytes));
  } else if (gain < 1) {
    // In ten-thousandths, as integers: the same level for every sample.
    const int scaled = static_cast<int>(gain * 10000 + 0.5);
    for (std::int16_t& sample : samples) {
      sample = static_cast<std::int16_t>(sample * scaled / 10000);
    }
  }
}

}  // namespace drops::host
