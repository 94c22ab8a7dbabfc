// The interval timer (counter 0 at ports 71h/77h, counter 1 at 3FDBh/3FDFh), system ports
// 37h and 42h, and the beeper they drive.
#pragma once

namespace drops::platform {

class Machine;

class Timer {
 public:
  explicit Timer(Machine& machine) : machine_(machine) {}

 private:
  [[maybe_unused]] Machine& machine_;
};

}  // namespace drops::platform
