// SPDX-License-Identifier: MIT
// What each operation of the emulated machine costs, in cycles of the nominal 8 MHz CPU.
// These figures alone decide how fast the animation runs; the README states them.
#pragma once

#include "machine/clock.h"

namespace drops::machine {

struct CostTable {
  // Software single-precision arithmetic (no numeric coprocessor).
  Cycles single_add = 420;  // + and -, including the load of both operands
  Cycles single_multiply = 900;
  Cycles single_divide = 1500;
  Cycles single_compare = 150;
  Cycles single_store = 30;
  Cycles single_convert = 300;  // to a 16- or 32-bit integer

  // Software interrupts: entry, register set-up and return.
  Cycles bios_call = 250;
  Cycles dos_call = 300;
  Cycles service_call = 150;  // a call into a screen, tone or string service

  // Graphics BIOS work.
  Cycles box_byte = 7;  // one byte of a filled box or clear: 8 pixels on all four planes
  Cycles line_pixel = 40;
  Cycles circle_pixel = 60;
  Cycles fill_pixel = 30;
  Cycles block_byte = 12;     // one plane byte of a block row, read or written
  Cycles pixel_access = 200;  // a single pixel set or read

  // Text and console.
  Cycles text_cell = 20;       // one cell written, cleared or moved in a scroll
  Cycles console_byte = 2000;  // one byte through the MS-DOS console
  Cycles port_access = 10;     // one IN or OUT

  // Busy waits.
  Cycles wait_poll = 30;          // one pass of a wait on the tone counts or the keyboard
  Cycles integer_loop_pass = 10;  // one pass of an empty integer counting loop
};

}  // namespace drops::machine
