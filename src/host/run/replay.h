// A run as the launcher drives it: the program on a machine built for the front end, and
// on a new machine each time a seek unwinds it, until the run really ends.
#pragma once

#include <functional>
#include <memory>

#include "host/run/run_host.h"
#include "platform/machine.h"

namespace drops::host {

// Runs `program` (which returns the exit code) on machines for `host`, starting the front
// end on each, and returns its exit code. `machine` is the last machine, the one the run
// ended on (also when `program` threw), for finish().
int run_with_seeks(RunHost& host, const std::function<int(platform::Machine&)>& program,
                   std::unique_ptr<platform::Machine>& machine);

}  // namespace drops::host
