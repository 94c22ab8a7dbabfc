#include "host/window_sound.h"

#include <algorithm>
#include <cmath>

namespace drops::host {

WindowSound::WindowSound(std::uint32_t timer_clock_hz, double speed)
    : speed_(speed), renderer_(timer_clock_hz) {}

bool WindowSound::open(const AudioSettings& settings, std::string& error) {
  if (!std::isfinite(speed_)) return true;  // unthrottled: no sound to keep in step
  output_ = AudioOutput::open(settings, error);
  if (output_) output_->set_muted(muted_);
  return output_ != nullptr;
}

void WindowSound::on_beeper(const platform::BeeperChange& change) {
  if (output_) renderer_.add(change);
}

void WindowSound::catch_up(platform::Cycles now) {
  if (!output_) return;
  if (speed_ == 1.0) {
    out_.clear();
    renderer_.render_until(now, out_);
    output_->play(out_);
    return;
  }
  renderer_.render_until(now, rendered_);
  // Device sample n plays virtual sample floor(n x speed).
  out_.clear();
  const std::uint64_t rendered_end = rendered_start_ + rendered_.size();
  while (static_cast<std::uint64_t>(next_virtual_sample_) < rendered_end) {
    out_.push_back(rendered_[static_cast<std::size_t>(next_virtual_sample_) - rendered_start_]);
    next_virtual_sample_ += speed_;
  }
  const std::uint64_t used =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(next_virtual_sample_), rendered_end);
  rendered_.erase(rendered_.begin(),
                  rendered_.begin() + static_cast<std::ptrdiff_t>(used - rendered_start_));
  rendered_start_ = used;
  output_->play(out_);
}

void WindowSound::set_muted(bool muted) {
  muted_ = muted;
  if (output_) output_->set_muted(muted);
}

}  // namespace drops::host
