// The player's controls over a run: pause, one refresh forward, speed, and seeks. A run is
// a pure function of its keys, so a seek is a replay: a backward one unwinds the run
// (SeekRequest) and a new machine runs the same keys at full speed, its outputs held back,
// up to the target; a forward one runs on the same machine the same way. The keys that
// reached the keyboard are kept for that (and for --record-keys).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/cli/key_script.h"
#include "platform/clock.h"
#include "platform/host_interface.h"
#include "platform/keyboard.h"

namespace drops::platform {
class Machine;
}

namespace drops::host {

// Thrown at a refresh to unwind the run for a backward seek; the launcher builds a new
// machine and starts the front end on it again.
struct SeekRequest {};

// The speeds the faster and slower controls step through: 1/4 to 64 times wall time.
inline constexpr double kSlowestStepSpeed = 0.25;
inline constexpr double kFastestStepSpeed = 64;

// The next speed up or down the ladder of powers of two from `speed` (unthrottled steps
// down to the fastest; the ends stay where they are).
double faster_speed(double speed);
double slower_speed(double speed);

class PlayerControls {
 public:
  // `speed`: the pace the run starts at; `start_at`: --start-at, the first seek.
  PlayerControls(double speed, platform::Cycles start_at);

  // A new machine for the run: schedules every key kept so far before the target.
  void begin_segment(platform::Machine& machine);
  int segments() const { return segments_; }

  // --- While a seek runs to its target nothing is shown, heard, traced or recorded.
  // Whether output at virtual time `now` is held back.
  bool holding_back(platform::Cycles now) const { return now < target_ || !resumed_; }
  // At each refresh: throws SeekRequest when a backward seek was asked for; true at the
  // refresh at which a seek reached its target (output goes on from there).
  bool at_refresh(platform::Cycles now);
  // The virtual time a seek runs to (0 when none), and the session time at which it was
  // asked for (where the recordings go on).
  platform::Cycles target() const { return target_; }
  // A seek that has yet to reach its target.
  bool seeking() const { return !resumed_; }

  // Recordings follow the session as it was seen: their time is virtual time moved by
  // every seek so far, so that it only ever goes on.
  platform::Cycles session_time(platform::Cycles now) const {
    return static_cast<platform::Cycles>(static_cast<std::int64_t>(now) + session_offset_);
  }
  // The session time at virtual time `now`; during a seek, where the session stands.
  platform::Cycles shown_time(platform::Cycles now) const {
    return resumed_ ? session_time(now) : session_at_ask_;
  }
  // The beeper as it stands, for the sound to go on from the target with.
  void note_beeper(const platform::BeeperChange& change) { beeper_ = change; }
  const platform::BeeperChange& beeper() const { return beeper_; }

  // Where the run stands for the one who watches it: a running seek's target, else `now`.
  platform::Cycles position(platform::Cycles now) const { return resumed_ ? now : target_; }
  // The animation cycles begun by virtual time `now` (0 before the first).
  int cycle_number(platform::Cycles now) const;

  // --- Seeks, asked for at virtual time `now` (the refresh being shown).
  void seek_to(platform::Cycles now, platform::Cycles target);
  void seek_by(platform::Cycles now, std::int64_t cycles);
  // To the start of the next animation cycle, or back to the start of this one (the one
  // before, when this one began less than a second ago).
  void next_cycle(platform::Cycles now);
  void previous_cycle(platform::Cycles now);
  // On to the next landing of a drop (its tone).
  void next_landing(platform::Cycles now);
  void restart(platform::Cycles now) { seek_to(now, 0); }

  // --- Pause and speed.
  bool paused() const { return paused_; }
  void set_paused(bool paused) { paused_ = paused; }
  // One refresh forward, staying paused.
  void step() { step_ = true; }
  // Taken once: whether a step was asked for.
  bool take_step();
  // The pace now: the chosen speed, or unthrottled while fast-forward is held.
  double speed() const;
  double chosen_speed() const { return speed_; }
  void set_speed(double speed) { speed_ = speed; }
  bool fast_forward() const { return fast_forward_; }
  void set_fast_forward(bool held) { fast_forward_ = held; }

  // --- What the run tells the controls.
  void on_trace(platform::Cycles now, std::string_view event);
  // A key that reached the keyboard live (window, terminal) at virtual time `now`.
  void on_key(platform::Cycles now, const platform::KeyStroke& stroke);
  const std::vector<ScriptedKey>& keys() const { return keys_; }

 private:
  void forget_after(platform::Cycles time);

  double speed_;
  bool paused_ = false;
  bool step_ = false;
  bool fast_forward_ = false;
  int segments_ = 0;
  platform::Cycles target_ = 0;
  bool resumed_ = true;
  bool rebuild_ = false;     // the seek needs a new machine
  bool to_landing_ = false;  // a forward seek that ends at the next landing_event_
  std::string_view landing_event_;
  platform::Cycles session_at_ask_ = 0;  // session time at which the seek was asked for
  std::int64_t session_offset_ = 0;
  platform::BeeperChange beeper_{};
  std::vector<ScriptedKey> keys_;
  std::vector<platform::Cycles> cycle_starts_;  // by time, as the run met them
};

}  // namespace drops::host
