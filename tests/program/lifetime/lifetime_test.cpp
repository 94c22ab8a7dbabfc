// SPDX-License-Identifier: MIT
// Start-up and the ways out: everything start-up takes over comes back, the report and
// the key prompt, the environment variable, the fatal errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "program/animation/test_module.h"
#include "program/lifetime/error_report.h"
#include "program/lifetime/messages.h"
#include "program/lifetime/program.h"
#include "program/lifetime/system_error.h"
#include "program/numeric/runtime_error.h"

namespace drops::lifetime {
namespace {

using machine::Machine;
using machine::MachineConfig;

// What the system has before the program and must have again after it.
struct SystemState {
  std::array<machine::FarPointer, 256> vectors;
  bool ctrl_c_checking;
  machine::FunctionKeyTable function_keys;
  int console_lines;
  bool function_key_line_shown;
  std::uint8_t display_mode;
  bool cursor_shown;
  std::uint16_t timer_count;
  std::uint8_t interrupt_mask;
  bool interrupt_flag;
  bool operator==(const SystemState&) const = default;
};

SystemState system_state(Machine& machine) {
  return {machine.interrupts().vectors(),
          machine.dos().ctrl_c_checking(),
          machine.keyboard().function_keys(),
          machine.console().lines(),
          machine.console().function_key_line_shown(),
          machine.text().read_mode(),
          machine.text().cursor_shown(),
          machine.timer().count(0),
          machine.interrupts().mask(),
          machine.interrupts().interrupt_flag()};
}

class Recorder : public machine::HostInterface {
 public:
  void on_console_output(std::span<const std::uint8_t> bytes) override {
    console.append(bytes.begin(), bytes.end());
  }
  void write_stdout(std::span<const std::uint8_t> bytes) override {
    redirected.append(bytes.begin(), bytes.end());
  }
  std::string console;
  std::string redirected;
};

machine::KeyStroke key(std::uint8_t character) {
  machine::KeyStroke stroke;
  stroke.character = character;
  return stroke;
}

MachineConfig console_config() {
  MachineConfig config;
  config.stdin_is_console = true;
  config.stdout_is_console = true;
  return config;
}

TEST(Lifetime, EscGivesBackEverythingStartUpTookOver) {
  for (const bool keep_graphics : {false, true}) {
    MachineConfig config = console_config();
    if (keep_graphics) config.environment = {"WZGRPNEC   =x"};
    Recorder host;
    Machine machine(config, &host);
    const SystemState before = system_state(machine);
    machine.keyboard().schedule(0, key(0x1B));
    machine.keyboard().close_input();
    EXPECT_EQ(run_program(machine, animation::run_test_module), 0);
    EXPECT_EQ(system_state(machine), before) << "keep_graphics " << keep_graphics;
    EXPECT_EQ(machine.graphics().display_on(), keep_graphics);
    EXPECT_TRUE(host.console.empty()) << "Esc writes no message";
  }
}

TEST(Lifetime, ErrorStopOnTheConsoleWaitsForAKeyThenGivesEverythingBack) {
  MachineConfig config = console_config();
  config.text_lines = 20;
  Recorder host;
  Machine machine(config, &host);
  const SystemState before = system_state(machine);
  const machine::Cycles answer_at = 3 * machine::kCyclesPerSecond;
  machine.keyboard().schedule(answer_at, key('x'));
  machine.keyboard().close_input();
  EXPECT_EQ(run_program(machine, animation::run_test_module), 0);
  const std::string expected = error_report(5, "TEST", 0x0E2A, 0x0116) + "\r\n" +
                               std::string(kPressAnyKey.shift_jis) + "\r\n";
  EXPECT_EQ(host.console, expected);
  EXPECT_GE(machine.now(), answer_at);
  EXPECT_EQ(system_state(machine), before);
}

TEST(Lifetime, RedirectedOutputGetsTheReportAndNoPrompt) {
  MachineConfig config = console_config();
  config.text_lines = 20;
  config.stdout_is_console = false;
  Recorder host;
  Machine machine(config, &host);
  EXPECT_EQ(run_program(machine, animation::run_test_module), 0);
  EXPECT_EQ(host.redirected, error_report(5, "TEST", 0x0E2A, 0x0116));
  EXPECT_TRUE(host.console.empty());
}

TEST(Lifetime, WzgrpnecNeedsItsNameThenBlanksThenEquals) {
  struct Case {
    std::vector<std::string> environment;
    bool keeps;
  };
  const Case cases[] = {{{"WZGRPNEC="}, true},    {{"PATH=/", "WZGRPNEC  =1"}, true},
                        {{"WZGRPNECX=1"}, false}, {{"XWZGRPNEC=1"}, false},
                        {{"WZGRPNEC"}, false},    {{"wzgrpnec=1"}, false}};
  for (const Case& c : cases) {
    MachineConfig config = console_config();
    config.environment = c.environment;
    Machine machine(config);
    machine.keyboard().schedule(0, key(0x1B));
    run_program(machine, animation::run_test_module);
    EXPECT_EQ(machine.graphics().display_on(), c.keeps) << c.environment.back();
  }
}

TEST(Lifetime, UnnumberedErrorsAndFatalErrors) {
  MachineConfig config = console_config();
  config.stdout_is_console = false;
  {
    Recorder host;
    Machine machine(config, &host);
    EXPECT_EQ(run_program(machine, [](ProgramContext&) { throw RuntimeError{99}; }), 0);
    EXPECT_NE(host.redirected.find(std::string(kUndefinedError.shift_jis)), std::string::npos);
  }
  {
    Recorder host;
    Machine machine(config, &host);
    EXPECT_EQ(run_program(machine,
                          [](ProgramContext&) {
                            throw SystemFatalError{6000, "stack overflow"};
                          }),
              255);
    EXPECT_NE(host.redirected.find("run-time error R6000"), std::string::npos);
  }
}

TEST(ErrorReport, AddressAndModuleForm) {
  EXPECT_EQ(format_address(0x0E2A, 0x025B), "0E2A:025B");
  EXPECT_EQ(format_address(0, 0xABCD), "0000:ABCD");
  EXPECT_EQ(padded_module_name("TEST"), "TEST    ");
  EXPECT_EQ(error_report(5, "TEST", 0x0E2A, 0x025B),
            "\r\n" + std::string(message_for_error(5).shift_jis) +
                "\r\nmodule=TEST     at address 0E2A:025B\r\n");
  EXPECT_EQ(message_for_error(5).utf8, "引数が許される範囲ではありません(ERR=5)");
  EXPECT_EQ(message_for_error(16).utf8, "文字式が複雑すぎます(ERR=16)");
}

}  // namespace
}  // namespace drops::lifetime
