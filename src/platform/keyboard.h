// The keyboard: the type-ahead buffer fed by the host, the shift state byte (0000:053Ah)
// and the function-key table of interrupt DCh.
#pragma once

namespace drops::platform {

class Machine;

class Keyboard {
 public:
  explicit Keyboard(Machine& machine) : machine_(machine) {}

 private:
  [[maybe_unused]] Machine& machine_;
};

}  // namespace drops::platform
