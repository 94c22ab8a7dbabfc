// The whole program on a machine: start-up, the driver, and the way out.
#pragma once

#include "platform/machine.h"

namespace drops::lifetime {

// Runs the program from MS-DOS's start to its return; gives the exit code.
int run_program(platform::Machine& machine);

}  // namespace drops::lifetime
