// SPDX-License-Identifier: MIT
// `end_program`: the program's orderly way out, called by the driver on Esc.
#pragma once

#include "program/lifetime/program_context.h"

namespace drops::lifetime {

// Does not return: unwinds to the lifetime code, which restores the machine and exits 0.
[[noreturn]] void end_program(ProgramContext& program);

}  // namespace drops::lifetime
