// SPDX-License-Identifier: MIT
#include "program/animation/test_module.h"

#include "program/animation/driver_state.h"
#include "program/animation/drop_sprite.h"
#include "program/animation/fall_and_splash.h"
#include "program/lifetime/end_program.h"
#include "program/numeric/counted_loop.h"
#include "program/screen/read_key.h"
#include "program/screen/screen.h"
#include "program/screen/strings.h"
#include "program/screen/text_plane.h"

namespace drops::animation {

namespace {

constexpr std::int32_t kEscCode = 27;

}  // namespace

void run_test_module(lifetime::ProgramContext& program) {
  using C = Constants;
  DriverState state;
  numeric::Arithmetic& math = program.math;
  const screen::ByteString prompt("PRESS [ESC] TO EXIT");

  at(program, CallSite::kClearScreenAtStart);
  screen::clear_screen(program.screen, -1);

  at(program, CallSite::kDropSprite);
  build_drop_sprite(program.screen.graphics(), state.drop_image, state.blank_image);

  at(program, CallSite::kLocateCursor);
  screen::locate_cursor(program.screen, 25, 1);
  at(program, CallSite::kPrintPrompt);
  screen::print_text(program.screen, prompt);

  at(program, CallSite::kStartDelay);
  numeric::run_empty_loop(math, state.delay_counter, C::k1, C::k20000);

  for (;;) {
    at(program, CallSite::kReadKey);
    screen::TemporaryString key =
        screen::read_key(program.machine, program.strings, program.stdin_is_console);
    at(program, CallSite::kAssignKey);
    screen::assign_string(program.strings, std::move(key), state.key_text);
    at(program, CallSite::kOneCharString);
    screen::TemporaryString esc = screen::one_char_string(program.strings, kEscCode);
    at(program, CallSite::kStringsEqual);
    if (screen::strings_equal(program.strings, std::move(esc), state.key_text)) {
      at(program, CallSite::kEndProgram);
      lifetime::end_program(program);
    }
    run_fall_and_splash(program, state);
  }
}

}  // namespace drops::animation
