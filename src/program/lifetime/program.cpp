// SPDX-License-Identifier: MIT
#include "program/lifetime/program.h"

#include <string>
#include <string_view>

#include "program/lifetime/console_output.h"
#include "program/lifetime/end_program.h"
#include "program/lifetime/error_report.h"
#include "program/lifetime/handlers.h"
#include "program/lifetime/messages.h"
#include "program/lifetime/saved_state.h"
#include "program/lifetime/system_error.h"
#include "program/numeric/runtime_error.h"
#include "program/screen/console_setup.h"
#include "program/screen/graphics_plane.h"
#include "program/screen/read_key.h"
#include "program/tone/tone_player.h"

namespace drops::lifetime {

namespace {

// The program's code, data, stack and string space, in paragraphs of 16 bytes.
constexpr std::uint32_t kProgramParagraphs = 0x0C00;
// The pause before the key prompt's wait: a busy loop of 200 x 1000 passes.
constexpr std::uint64_t kPromptPausePasses = 200 * 1000;

enum class EndReason { kEsc, kEndOfInput, kError, kHost };

std::string_view reason_name(EndReason reason) {
  switch (reason) {
    case EndReason::kEsc:
      return "esc";
    case EndReason::kEndOfInput:
      return "eof";
    case EndReason::kError:
      return "error";
    case EndReason::kHost:
      return "esc";  // the host ends the run as Esc does
  }
  return "esc";
}

// `WZGRPNEC` followed by any number of blanks and "=", at the start of an environment string.
bool has_wzgrpnec(const std::vector<std::string>& environment) {
  constexpr std::string_view kName = "WZGRPNEC";
  for (const std::string& entry : environment) {
    if (entry.compare(0, kName.size(), kName) != 0) continue;
    std::size_t i = kName.size();
    while (i < entry.size() && entry[i] == ' ') ++i;
    if (i < entry.size() && entry[i] == '=') return true;
  }
  return false;
}

class Lifetime {
 public:
  explicit Lifetime(ProgramContext& program)
      : program_(program), machine_(program.machine), dos_(program.machine.dos()) {}

  // Start-up, the driver, and the way out that the driver takes.
  void run(Driver driver);

 private:
  // Start-up from the version checks to the driver's first statement. False when the
  // program ends before the driver (a system too old).
  bool start_up();
  void save_vector(std::uint8_t number) { saved_.vectors[number] = dos_.get_vector(number); }
  void restore_vector(std::uint8_t number);
  void copy_vector(std::uint8_t from, std::uint8_t to) {
    dos_.set_vector(to, dos_.get_vector(from));
  }

  void error_stop(int number);
  void key_prompt();
  void finish(EndReason reason, bool prompt);
  void trace_end(EndReason reason);

  ProgramContext& program_;
  machine::Machine& machine_;
  machine::Dos& dos_;
  SavedState saved_;
  bool below_ten_ = true;
};

bool Lifetime::start_up() {
  const machine::Dos::Version version = dos_.version();
  if (version.major < 2) {
    // No message and nothing changed; the trace still says how the run ended.
    machine_.trace("end", {{"exit", std::int64_t{0}}, {"reason", std::string_view("version")}});
    return false;
  }
  dos_.resize_memory(kProgramParagraphs);
  // The driver's variables and the arithmetic start cleared with the program context.
  if (version.major * 100 + version.minor < 210) {
    write_line_end(machine_);
    write_console(machine_, kVersionTooOld.shift_jis);
    write_line_end(machine_);
    machine_.trace("end", {{"exit", std::int64_t{0}}, {"reason", std::string_view("version")}});
    dos_.terminate(0);
    return false;
  }
  below_ten_ = version.major < 10;

  for (std::uint8_t number : kTrapVectors) save_vector(number);
  dos_.set_vector(0x00, kDivideErrorHandler);
  dos_.set_vector(0x04, kOverflowHandler);
  dos_.set_vector(0x24, kCriticalErrorHandler);

  program_.screen.set_keep_graphics(has_wzgrpnec(dos_.environment()));
  for (std::uint8_t number : kRunVectors) {
    if (number != tone::kSystemTimerVectorCopy || below_ten_) save_vector(number);
  }
  copy_vector(kKeyboardVector, kKeyboardVectorCopy);
  copy_vector(kStopKeyVector, kStopKeyVectorCopy);
  if (below_ten_) tone::keep_system_timer_vector(machine_);

  saved_.console = screen::set_up_console(program_.screen);
  program_.screen.set_up_graphics();
  screen::set_up_text_and_keys(program_.screen, *saved_.console);
  saved_.screen_used = true;
  dos_.set_vector(kStopKeyVector, kStopKeyHandler);
  tone::set_up_tones(program_.tones);
  dos_.set_vector(screen::kBiosHookVector, screen::kReturnAtOnceHandler);

  program_.stdin_is_console = (dos_.device_information(0) & machine::kDeviceIsConsoleInput) != 0;
  program_.stdout_is_console = (dos_.device_information(1) & machine::kDeviceIsConsoleOutput) != 0;
  saved_.ctrl_c_checking = dos_.ctrl_c_checking();
  dos_.set_ctrl_c_checking(false);

  tone::stop_tones(program_.tones);
  return true;
}

void Lifetime::run(Driver driver) {
  try {
    // Start-up runs to its end before the host's end request is seen, so that every way
    // out finds the machine state it has to give back.
    machine_.set_end_requests_deferred(true);
    const bool started = start_up();
    machine_.set_end_requests_deferred(false);
    if (!started) return;
    driver(program_);
  } catch (const EndProgram&) {
    finish(EndReason::kEsc, false);
  } catch (const screen::EndOfInput&) {
    finish(EndReason::kEndOfInput, false);
  } catch (const machine::HostEndRequest&) {
    finish(EndReason::kHost, false);
  } catch (const RuntimeError& error) {
    error_stop(error.number);
  }
}

void Lifetime::error_stop(int number) {
  program_.strings.discard_temporaries();
  const Message& message = message_for_error(number);
  const std::string address = format_address(program_.code_segment, program_.return_offset);
  machine_.trace("error", {{"code", std::int64_t{number}},
                           {"text", message.utf8},
                           {"address", std::string_view(address)}});
  bool prompt = program_.stdin_is_console && program_.stdout_is_console;
  try {
    write_console(machine_, error_report(number, program_.module_name, program_.code_segment,
                                         program_.return_offset));
  } catch (const machine::HostEndRequest&) {
    prompt = false;  // the host ends the run: no wait for a key
  }
  finish(EndReason::kError, prompt);
}

void Lifetime::key_prompt() {
  write_line_end(machine_);
  write_console(machine_, kPressAnyKey.shift_jis);
  machine_.charge(kPromptPausePasses * machine_.costs().integer_loop_pass);
  machine_.console().flush_and_call(0x08);
  write_line_end(machine_);
}

void Lifetime::restore_vector(std::uint8_t number) {
  if (saved_.vectors[number]) dos_.set_vector(number, *saved_.vectors[number]);
}

void Lifetime::finish(EndReason reason, bool prompt) {
  // Once the way out has begun, the host's end request has been answered: the rest runs
  // to completion.
  machine_.acknowledge_end_request();
  tone::stop_tones(program_.tones);
  if (prompt) {
    try {
      key_prompt();
    } catch (const machine::HostEndRequest&) {
      // Closed while waiting for the key: end as if it had come.
    }
  }
  screen::GraphicsPlane& plane = program_.screen.graphics();
  const bool reset_screen = saved_.screen_used && !program_.screen.keep_graphics();
  if (reset_screen) {
    // The text screen as start-up found it, the graphics reset and cleared, row R empty.
    screen::reset_text_screen(program_.screen, *saved_.console);
    plane.full_reset();
  }

  copy_vector(kStopKeyVectorCopy, kStopKeyVector);
  copy_vector(kKeyboardVectorCopy, kKeyboardVector);
  for (std::uint8_t number : kRunVectors) restore_vector(number);

  if (reset_screen) plane.reset_at_end();
  if (saved_.console) screen::restore_console(program_.screen, *saved_.console);
  plane.restore_bios_vectors();

  dos_.set_ctrl_c_checking(saved_.ctrl_c_checking);
  for (std::uint8_t number : kTrapVectors) restore_vector(number);
  trace_end(reason);
  dos_.terminate(0);
}

void Lifetime::trace_end(EndReason reason) {
  if (reason == EndReason::kHost) {
    machine_.trace("end", {{"exit", std::int64_t{0}},
                           {"reason", reason_name(reason)},
                           {"by", std::string_view("host")}});
    return;
  }
  machine_.trace("end", {{"exit", std::int64_t{0}}, {"reason", reason_name(reason)}});
}

}  // namespace

void end_program(ProgramContext& /*program*/) {
  throw EndProgram{};
}

int run_program(machine::Machine& machine, Driver driver) {
  try {
    ProgramContext program(machine);
    Lifetime lifetime(program);
    lifetime.run(driver);
    const auto code = machine.dos().exit_code();
    return code ? *code : 0;
  } catch (const SystemFatalError& fatal) {
    std::string text = "\r\nrun-time error R" + std::to_string(fatal.number) + "\r\n- ";
    text += fatal.text;
    text += "\r\n";
    write_console(machine, text);
    machine.dos().terminate(255);
    machine.trace("end", {{"exit", std::int64_t{255}}, {"reason", std::string_view("fatal")}});
    return 255;
  }
}

}  // namespace drops::lifetime
