// The graphics plane as the program sees it: colours, palette, viewport, last point,
// point slots and pending circle options, over the graphics BIOS.
#pragma once

namespace drops::platform {
class Machine;
}

namespace drops::screen {

class GraphicsPlane {
 public:
  explicit GraphicsPlane(platform::Machine& machine) : machine_(machine) {}
  platform::Machine& machine() { return machine_; }

 private:
  platform::Machine& machine_;
};

}  // namespace drops::screen
