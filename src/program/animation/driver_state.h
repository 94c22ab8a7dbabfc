// SPDX-License-Identifier: MIT
// The module's variables, in the order it declares them; start-up sets them all to zero.
#pragma once

#include <cstdint>

#include "program/animation/call_sites.h"
#include "program/lifetime/program_context.h"
#include "program/numeric/single.h"
#include "program/screen/image_block.h"
#include "program/screen/strings.h"

namespace drops::animation {

struct DriverState {
  Single jitter;
  Single drop_row;
  screen::ImageArray drop_image{};
  screen::ImageArray blank_image{};
  Single delay_counter;
  screen::ByteString key_text;
  Single fall_step;
  Single splash_x;
  Single splash_y;
  Single ring_radius;

  std::int64_t cycles_run = 0;  // fall-and-splash cycles begun, for the trace
};

// The numeric constants of the module, all Single.
struct Constants {
  static inline const Single k0 = Single::from_int(0);
  static inline const Single k1 = Single::from_int(1);
  static inline const Single k5 = Single::from_int(5);
  static inline const Single k10 = Single::from_int(10);
  static inline const Single k30 = Single::from_int(30);
  static inline const Single k100 = Single::from_int(100);
  static inline const Single k200 = Single::from_int(200);
  static inline const Single k320 = Single::from_int(320);
  static inline const Single k340 = Single::from_int(340);
  static inline const Single k370 = Single::from_int(370);
  static inline const Single k5000 = Single::from_int(5000);
  static inline const Single k20000 = Single::from_int(20000);
};

// Records the return address of the call the driver is about to make.
inline void at(lifetime::ProgramContext& program, CallSite site) {
  program.code_segment = kTestCodeSegment;
  program.return_offset = static_cast<std::uint16_t>(site);
}

}  // namespace drops::animation
