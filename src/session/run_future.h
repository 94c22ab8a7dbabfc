// SPDX-License-Identifier: MIT
// The run's future when no key comes: the same machine with the same keys run unseen from
// the start to its end (about a fiftieth of a second natively), and what a timeline shows
// of it: the times of its landings and of its cycles' starts, and where it ends. The
// program never stops on the way, so it runs on the caller's own stack, in every build.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "machine/clock.h"
#include "machine/machine_config.h"
#include "session/scheduled_key.h"

namespace drops::session {

struct RunFuture {
  std::vector<machine::Cycles> landings;      // virtual time of each landing, in order
  std::vector<machine::Cycles> cycle_starts;  // of each cycle's start
  machine::Cycles end = 0;                    // where the run ends, or waits for a key
};

struct FutureInputs {
  machine::MachineConfig machine;
  std::vector<ScheduledKey> keys;         // every key that comes, by time
  std::optional<machine::Cycles> end_at;  // the host ends the run then
  std::vector<std::uint8_t> stdin_bytes;  // redirected standard input read so far
};

// Runs the program to its end; a wait for a key that no key answers ends it there.
RunFuture foresee_run(const FutureInputs& inputs);

}  // namespace drops::session
