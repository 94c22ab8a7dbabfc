#include "host/run/player_controls.h"

#include <algorithm>
#include <cmath>

#include "host/cli/options.h"
#include "platform/machine.h"

namespace drops::host {

namespace {

using platform::Cycles;
using platform::kCyclesPerSecond;

// "Back one cycle" within this long of a cycle's start goes to the cycle before.
constexpr Cycles kCycleBackGrace = kCyclesPerSecond;

}  // namespace

double faster_speed(double speed) {
  if (!std::isfinite(speed) || speed >= kFastestStepSpeed) return speed;
  double next = kSlowestStepSpeed;
  while (next <= speed) next *= 2;
  return next;
}

double slower_speed(double speed) {
  if (!std::isfinite(speed)) return kFastestStepSpeed;
  if (speed <= kSlowestStepSpeed) return speed;
  double next = kFastestStepSpeed;
  while (next >= speed) next /= 2;
  return next;
}

PlayerControls::PlayerControls(double speed, Cycles start_at) : speed_(speed) {
  if (start_at > 0) {
    target_ = start_at;
    resumed_ = false;
  }
}

double PlayerControls::speed() const {
  return fast_forward_ ? kUnthrottled : speed_;
}

void PlayerControls::begin_segment(platform::Machine& machine) {
  ++segments_;
  rebuild_ = false;
  for (const ScriptedKey& key : keys_) {
    if (key.at < target_) machine.keyboard().schedule(key.at, key.stroke);
  }
}

bool PlayerControls::at_refresh(Cycles now) {
  if (rebuild_) throw SeekRequest{};
  if (resumed_) return false;
  if (to_landing_ || now < target_) return false;
  resumed_ = true;
  session_offset_ = static_cast<std::int64_t>(session_at_ask_) - static_cast<std::int64_t>(now);
  return true;
}

void PlayerControls::seek_to(Cycles now, Cycles target) {
  // A seek asked for while another runs goes on from the same point of the session.
  session_at_ask_ = resumed_ ? session_time(now) : session_at_ask_;
  to_landing_ = false;
  target_ = target;
  resumed_ = false;
  // The keys after the target belong to a future that is given up.
  if (target <= now) {
    rebuild_ = true;
    forget_after(target);
  }
}

void PlayerControls::seek_by(Cycles now, std::int64_t cycles) {
  const std::int64_t target = static_cast<std::int64_t>(now) + cycles;
  seek_to(now, target < 0 ? 0 : static_cast<Cycles>(target));
}

void PlayerControls::next_cycle(Cycles now) {
  seek_to(now, now + 1);
  to_landing_ = true;
  landing_event_ = "cycle";
}

void PlayerControls::next_landing(Cycles now) {
  seek_to(now, now + 1);
  to_landing_ = true;
  landing_event_ = "tone";
}

void PlayerControls::previous_cycle(Cycles now) {
  Cycles target = 0;
  for (const Cycles start : cycle_starts_) {
    if (start + kCycleBackGrace <= now) target = start;
  }
  seek_to(now, target);
}

int PlayerControls::cycle_number(Cycles now) const {
  return static_cast<int>(std::upper_bound(cycle_starts_.begin(), cycle_starts_.end(), now) -
                          cycle_starts_.begin());
}

bool PlayerControls::take_step() {
  const bool step = step_;
  step_ = false;
  return step;
}

void PlayerControls::on_trace(Cycles now, std::string_view event) {
  if (event == "cycle" && (cycle_starts_.empty() || cycle_starts_.back() < now)) {
    cycle_starts_.push_back(now);
  }
  // A seek to the next cycle or landing ends at the event; output goes on from the next
  // refresh.
  if (to_landing_ && now >= target_ && event == landing_event_) {
    to_landing_ = false;
    target_ = now;
  }
}

void PlayerControls::on_key(Cycles now, const platform::KeyStroke& stroke) {
  keys_.push_back({now, stroke});
}

void PlayerControls::forget_after(Cycles time) {
  std::erase_if(keys_, [time](const ScriptedKey& key) { return key.at >= time; });
  std::erase_if(cycle_starts_, [time](Cycles start) { return start > time; });
}

}  // namespace drops::host
