// MS-DOS (interrupts 21h and 29h): version, environment, standard handles, Ctrl+C
// checking, vectors and the console.
#pragma once

namespace drops::platform {

class Machine;

class Dos {
 public:
  explicit Dos(Machine& machine) : machine_(machine) {}

 private:
  [[maybe_unused]] Machine& machine_;
};

}  // namespace drops::platform
