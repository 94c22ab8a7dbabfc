// SPDX-License-Identifier: MIT
// The run-time error number a call raises, or 0 when it returns.
#pragma once

#include "program/numeric/runtime_error.h"
#include "program/tone/tone_player.h"

namespace drops::tone::testing {

inline int play_tone_error(TonePlayer& player, std::int16_t frequency, Single duration) {
  try {
    play_tone(player, frequency, duration);
  } catch (const RuntimeError& error) {
    return error.number;
  }
  return 0;
}

}  // namespace drops::tone::testing
