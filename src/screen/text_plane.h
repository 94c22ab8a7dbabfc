// The text plane as the program sees it: 80 columns by R rows over the graphics, the
// text window, the cursor and the soft-key label flag.
#pragma once

namespace drops::platform {
class Machine;
}

namespace drops::screen {

class TextPlane {
 public:
  explicit TextPlane(platform::Machine& machine) : machine_(machine) {}
  platform::Machine& machine() { return machine_; }

  // What clearing the screen relies on.
  void clear_window_rows() {}  // rows 1 to R-1: spaces, attribute E1h
  void clear_last_row() {}     // row R, with the soft-key labels off: the same
  void home_cursor() {}        // row 1, column 1

 private:
  platform::Machine& machine_;
};

}  // namespace drops::screen
