// SPDX-License-Identifier: MIT
// The driver module TEST: the program's own statements, from the first to end_program.
#pragma once

#include "program/lifetime/program_context.h"

namespace drops::animation {

// Runs the driver from its first statement; leaves only by throwing (end_program, a
// run-time error, the end of redirected input, or the host's end request).
void run_test_module(lifetime::ProgramContext& program);

}  // namespace drops::animation
