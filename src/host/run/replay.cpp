#include "host/run/replay.h"

namespace drops::host {

int run_with_seeks(RunHost& host, const std::function<int(platform::Machine&)>& program,
                   std::unique_ptr<platform::Machine>& machine) {
  for (;;) {
    machine.reset();
    machine = std::make_unique<platform::Machine>(host.machine_config(), &host);
    host.start(*machine);
    try {
      return program(*machine);
    } catch (const SeekRequest&) {
      // The machine is given up; the next one replays the keys up to the seek's target.
    }
  }
}

}  // namespace drops::host
