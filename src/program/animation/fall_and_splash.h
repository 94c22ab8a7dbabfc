// SPDX-License-Identifier: MIT
// One fall-and-splash cycle: a drop falls with a random step and jitter, a tone sounds
// as it lands, and four splashes of five rings flash near the bottom.
#pragma once

#include "program/animation/driver_state.h"
#include "program/lifetime/program_context.h"

namespace drops::animation {

void run_fall_and_splash(lifetime::ProgramContext& program, DriverState& state);

}  // namespace drops::animation
