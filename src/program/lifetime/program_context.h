// SPDX-License-Identifier: MIT
// The program's services and their data as start-up prepares them, and the driver's
// call in progress, which the error report names.
#pragma once

#include <cstdint>

#include "machine/machine.h"
#include "program/numeric/arithmetic.h"
#include "program/numeric/random_source.h"
#include "program/screen/screen.h"
#include "program/screen/strings.h"
#include "program/tone/tone_player.h"

namespace drops::lifetime {

struct ProgramContext {
  explicit ProgramContext(machine::Machine& machine)
      : machine(machine), math(machine), screen(machine), strings(machine), tones(machine) {}
  ProgramContext(const ProgramContext&) = delete;
  ProgramContext& operator=(const ProgramContext&) = delete;

  machine::Machine& machine;
  numeric::Arithmetic math;
  numeric::RandomSource random;
  screen::Screen screen;
  screen::StringSpace strings;
  tone::TonePlayer tones;

  // Noted at start-up from the device information of handles 0 and 1.
  bool stdin_is_console = true;
  bool stdout_is_console = true;

  // The module and the return address of the driver's call in progress.
  const char* module_name = "TEST";
  std::uint16_t code_segment = 0;
  std::uint16_t return_offset = 0;
};

// Thrown by `end_program`; the lifetime code catches it once and ends the program.
struct EndProgram {};

}  // namespace drops::lifetime
