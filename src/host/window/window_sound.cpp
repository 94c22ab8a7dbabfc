#include "host/window/window_sound.h"

#include <cmath>

#include "platform/display.h"

namespace drops::host {

void SpeedResampler::convert(std::span<const std::int16_t> in, std::vector<std::int16_t>& out) {
  const std::uint64_t end = converted_ + in.size();
  for (auto sample = static_cast<std::uint64_t>(next_); sample < end;
       sample = static_cast<std::uint64_t>(next_)) {
    out.push_back(in[sample - converted_]);
    next_ += speed_;
  }
  converted_ = end;
}

WindowSound::WindowSound(std::uint32_t timer_clock_hz, double speed)
    : speed_(speed), renderer_(timer_clock_hz), resampler_(speed) {}

bool WindowSound::open(const AudioSettings& settings, std::string& error) {
  if (!std::isfinite(speed_)) return true;  // unthrottled: no sound to keep in step
  output_ = AudioOutput::open(settings, error);
  if (output_) {
    output_->set_muted(muted_);
    output_->set_volume(volume_);
  }
  return output_ != nullptr;
}

void WindowSound::on_beeper(const platform::BeeperChange& change) {
  if (output_) renderer_.add(change);
}

void WindowSound::catch_up(platform::Cycles now) {
  if (!output_) return;
  rendered_.clear();
  renderer_.render_until(now, rendered_);
  if (!std::isfinite(speed_)) return;  // too fast to be heard
  if (speed_ == 1.0) {
    output_->play(rendered_);
  } else {
    out_.clear();
    resampler_.convert(rendered_, out_);
    output_->play(out_);
  }
  // The next refresh's samples as they will be if the beeper does not change before then
  // (the changes known so far are in them), for the device to play if the next samples
  // come late.
  api::BeeperRenderer ahead = renderer_;
  rendered_.clear();
  ahead.render_until(now + platform::Display::refresh_time(1), rendered_);
  if (speed_ == 1.0) {
    output_->play_ahead(rendered_);
  } else {
    SpeedResampler resampler = resampler_;
    out_.clear();
    resampler.convert(rendered_, out_);
    output_->play_ahead(out_);
  }
}

void WindowSound::set_volume(int percent) {
  volume_ = percent;
  if (output_) output_->set_volume(percent);
}

void WindowSound::set_speed(double speed) {
  speed_ = speed;
  resampler_ = SpeedResampler(speed);
}

void WindowSound::set_muted(bool muted) {
  muted_ = muted;
  if (output_) output_->set_muted(muted);
}

}  // namespace drops::host
