// SPDX-License-Identifier: MIT
// The whole program on a machine: start-up, the driver, and the ways out.
#pragma once

#include "machine/machine.h"
#include "program/lifetime/program_context.h"

namespace drops::lifetime {

using Driver = void (*)(ProgramContext& program);

// Runs the program from MS-DOS's start to its return to MS-DOS: checks the system, sets
// the machine up, enters `driver` at its first statement, and on every way out (Esc, the
// end of redirected input, a run-time error, the host's end request) gives back what
// start-up took. Returns the exit code.
int run_program(machine::Machine& machine, Driver driver);

}  // namespace drops::lifetime
