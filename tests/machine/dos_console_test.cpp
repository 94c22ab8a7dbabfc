// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"
#include "machine/recording_host.h"

namespace drops::machine {
namespace {

using testing::character;
using testing::function_key;
using testing::RecordingHost;
using testing::row_text;
using testing::with_ctrl;

constexpr ConsoleInput kNothing{0, true};
constexpr ConsoleInput got(std::uint8_t character) {
  return {character, false};
}

std::vector<std::uint8_t> drain(DosConsole& console) {
  std::vector<std::uint8_t> bytes;
  for (ConsoleInput in = console.direct_console_io(0xFF); !in.zero_flag;
       in = console.direct_console_io(0xFF)) {
    bytes.push_back(in.character);
  }
  return bytes;
}

void write_fast(Machine& machine, std::string_view bytes) {
  for (char byte : bytes) machine.console().fast_output(static_cast<std::uint8_t>(byte));
}

FunctionKeyTable table_of_the_program() {
  FunctionKeyTable table;
  for (int i = 0; i < 20; ++i) {
    const std::uint8_t bytes[] = {0x80, static_cast<std::uint8_t>(0x20 + i)};
    table.set_function_key(i, bytes);
  }
  const std::uint8_t roll_up[] = {0xFF, 0x18}, help[] = {0xFF, 0x01}, home[] = {0xFF, 0x0B};
  table.set_editing_key(EditingKey::kRollUp, roll_up);
  table.set_editing_key(EditingKey::kHelp, help);
  table.set_editing_key(EditingKey::kShiftHomeClear, home);
  return table;
}

TEST(DosConsoleInputTest, PollWithoutWaitReportsNothingOrTheNextByte) {
  Machine machine;
  DosConsole& console = machine.console();
  EXPECT_EQ(console.direct_console_io(0xFF), kNothing);
  machine.keyboard().press(character(0x1B));
  machine.keyboard().press(character('q'));
  EXPECT_EQ(console.direct_console_io(0xFF), got(0x1B));
  EXPECT_EQ(console.direct_console_io(0xFF), got('q'));
  EXPECT_EQ(console.direct_console_io(0xFF), kNothing);
}

TEST(DosConsoleInputTest, KeysBecomeBytesThroughTheFunctionKeyTable) {
  struct Case {
    KeyStroke stroke;
    std::vector<std::uint8_t> program_table, system_table;
  };
  const KeyStroke roll_up{.key = Key::kRollUp};
  const KeyStroke help{.key = Key::kHelp};
  const KeyStroke shift_home{.key = Key::kHomeClear, .shift = true};
  const KeyStroke kanji{.character = 0x89, .trail = 0xBD};
  const Case cases[] = {
      {function_key(1), {0x80, 0x20}, {0x1B, 'S'}},
      {function_key(10), {0x80, 0x29}, {0x1B, 'Z'}},
      {function_key(1, true), {0x80, 0x2A}, {}},
      {roll_up, {0xFF, 0x18}, {}},
      {help, {0xFF, 0x01}, {}},
      {shift_home, {0xFF, 0x0B}, {0x1E}},
      {kanji, {0x89, 0xBD}, {0x89, 0xBD}},  // a Shift-JIS pair: one byte per call
      {with_ctrl(character('c')), {0x03}, {0x03}},
      // Neither table defines XFER or NFER: they give nothing.
      {{.key = Key::kXfer}, {}, {}},
      {{.key = Key::kNfer, .grph = true}, {}, {}},
  };
  for (const Case& c : cases) {
    Machine machine;
    machine.keyboard().press(c.stroke);
    EXPECT_EQ(drain(machine.console()), c.system_table);
    machine.keyboard().write_function_keys(table_of_the_program());
    machine.keyboard().press(c.stroke);
    EXPECT_EQ(drain(machine.console()), c.program_table);
  }
}

// A key that gives nothing is passed over: the poll and the wait go on to the next one.
TEST(DosConsoleInputTest, KeysThatGiveNothingArePassedOver) {
  Machine machine;
  DosConsole& console = machine.console();
  machine.keyboard().press({.key = Key::kXfer});
  EXPECT_EQ(console.direct_console_io(0xFF), kNothing);
  machine.keyboard().press({.key = Key::kNfer});
  machine.keyboard().press(character('k'));
  EXPECT_EQ(console.direct_console_io(0xFF), got('k'));
  machine.keyboard().schedule(seconds_to_cycles(0.5), {.key = Key::kXfer});
  machine.keyboard().schedule(seconds_to_cycles(1), character('m'));
  EXPECT_EQ(console.direct_input(), 'm');
  EXPECT_GE(machine.now(), seconds_to_cycles(1));
}

TEST(DosConsoleInputTest, KeyWaitRunsVirtualTimeUntilAScheduledKeyArrives) {
  Machine machine;
  const Cycles arrival = seconds_to_cycles(1.5);
  machine.keyboard().schedule(arrival, character('k'));
  EXPECT_EQ(machine.console().direct_input(), 'k');
  EXPECT_GE(machine.now(), arrival);
  EXPECT_LT(machine.now(), arrival + seconds_to_cycles(0.001));
}

TEST(DosConsoleInputTest, KeyWaitEndsTheRunWhenNoKeyCanCome) {
  Machine machine;
  machine.keyboard().schedule(seconds_to_cycles(0.5), character('1'));
  machine.keyboard().close_input();
  EXPECT_EQ(machine.console().input_without_echo(), '1');
  EXPECT_THROW(machine.console().input_without_echo(), HostEndRequest);
}

TEST(DosConsoleInputTest, KeyWaitEndsWhenTheHostAsksToEnd) {
  Machine machine;
  machine.clock().set_handler(TimedEvent::kHostDeadline, [&machine] { machine.request_end(); });
  machine.set_host_deadline(seconds_to_cycles(2.0));
  EXPECT_THROW(machine.console().direct_input(), HostEndRequest);
  EXPECT_GE(machine.now(), seconds_to_cycles(2.0));

  // Also after the program's way out has begun (the key prompt of the error stop).
  Machine ending;
  ending.acknowledge_end_request();
  ending.request_end();
  EXPECT_THROW(ending.console().input_without_echo(), HostEndRequest);
}

TEST(DosConsoleInputTest, FlushDropsTypeAheadAndTheRestOfAKey) {
  Machine machine;
  machine.keyboard().write_function_keys(table_of_the_program());
  machine.keyboard().press(function_key(3));
  machine.keyboard().press(character('a'));
  EXPECT_EQ(machine.console().direct_console_io(0xFF), got(0x80));
  EXPECT_EQ(machine.console().flush_and_call(0x06), kNothing);

  machine.keyboard().press(character('b'));
  machine.keyboard().schedule(machine.now() + 1000, character('c'));
  EXPECT_EQ(machine.console().flush_and_call(0x08), got('c'));
}

TEST(DosConsoleInputTest, RedirectedStandardInputIsReadToItsEnd) {
  RecordingHost host("ab");
  Machine machine(testing::with_redirected_input(), &host);
  std::uint8_t buffer[1];
  std::string read;
  while (machine.console().read_handle(0, buffer) == 1) read += static_cast<char>(buffer[0]);
  EXPECT_EQ(read, "ab");
  EXPECT_EQ(machine.console().read_handle(0, buffer), 0u);
}

TEST(DosConsoleOutputTest, BytesGoOntoTheTextPlaneAtTheCursorAndToTheHost) {
  RecordingHost host;
  Machine machine({}, &host);
  for (char byte : std::string_view("AB\r\nC")) {
    machine.console().character_output(static_cast<std::uint8_t>(byte));
  }
  EXPECT_EQ(row_text(machine, 1, 1, 3), "AB ");
  EXPECT_EQ(row_text(machine, 2, 1, 2), "C ");
  EXPECT_EQ(machine.text().attribute(text_cell(1, 1)), kWhiteAttribute);
  EXPECT_EQ(machine.text().cursor_cell(), text_cell(2, 2));
  EXPECT_EQ(host.console, "AB\r\nC");
  EXPECT_TRUE(host.stdout_bytes.empty());
}

TEST(DosConsoleOutputTest, LineFeedsScrollRowsOneToTwentyFourOnly) {
  Machine machine;
  machine.text().write_cell(text_cell(2, 1), 'T', kWhiteAttribute);
  machine.text().write_cell(text_cell(25, 1), 'K', kWhiteAttribute);
  machine.text().move_cursor(text_cell(24, 1));
  write_fast(machine, "X\r\nY");
  EXPECT_EQ(row_text(machine, 1, 1, 1), "T");
  EXPECT_EQ(row_text(machine, 23, 1, 1), "X");
  EXPECT_EQ(row_text(machine, 24, 1, 2), "Y ");
  EXPECT_EQ(row_text(machine, 25, 1, 1), "K");
  EXPECT_EQ(machine.text().cursor_cell(), text_cell(24, 2));
}

TEST(DosConsoleOutputTest, LongLinesWrapAndTwoByteCharactersAreNotSplit) {
  RecordingHost host;
  Machine machine({}, &host);
  machine.text().move_cursor(text_cell(1, 79));
  write_fast(machine, "ab\x89\xBD");
  EXPECT_EQ(row_text(machine, 1, 79, 80), "ab");
  // 何 at (2, 1) and (2, 2), the second cell marked as the right half.
  EXPECT_EQ(machine.text().code(text_cell(2, 1)), 0x3F12);
  EXPECT_EQ(machine.text().code(text_cell(2, 2)), 0x3F92);
  EXPECT_EQ(machine.text().cursor_cell(), text_cell(2, 3));

  machine.text().move_cursor(text_cell(3, 80));
  write_fast(machine, "\x89\xBD");
  EXPECT_EQ(row_text(machine, 3, 80, 80), " ");
  EXPECT_EQ(machine.text().code(text_cell(4, 1)), 0x3F12);
  EXPECT_EQ(host.console, "ab\x89\xBD\x89\xBD");
}

TEST(DosConsoleOutputTest, RedirectedOutputGoesToStandardOutputOnly) {
  RecordingHost host;
  Machine machine(testing::with_redirected_output(), &host);
  machine.console().character_output('E');
  machine.console().direct_console_io('\r');
  EXPECT_EQ(host.stdout_bytes, "E\r");
  EXPECT_TRUE(host.console.empty());
  EXPECT_EQ(row_text(machine, 1, 1, 1), " ");

  // Interrupt 29h reaches the console device all the same.
  machine.console().fast_output('F');
  EXPECT_EQ(row_text(machine, 1, 1, 1), "F");
  EXPECT_EQ(host.stdout_bytes, "E\r");
}

TEST(DosConsoleEscapeTest, SequencesAreObeyedAndNotShown) {
  RecordingHost host;
  Machine machine({}, &host);
  DosConsole& console = machine.console();
  EXPECT_TRUE(console.function_key_line_shown());
  write_fast(machine, "\x1b[>1h");
  EXPECT_FALSE(console.function_key_line_shown());
  write_fast(machine, "\x1b[>1l");
  EXPECT_TRUE(console.function_key_line_shown());

  write_fast(machine, "\x1b[10;05H");
  EXPECT_EQ(machine.text().cursor_cell(), text_cell(10, 5));
  write_fast(machine, "\x1b[25;80H");
  EXPECT_EQ(machine.text().cursor_cell(), text_cell(25, 80));
  write_fast(machine, "\x1b[H");
  EXPECT_EQ(machine.text().cursor_cell(), text_cell(1, 1));
  write_fast(machine, "\x1b[26;01H\x1b[05;81H");  // beyond the screen: refused
  EXPECT_EQ(machine.text().cursor_cell(), text_cell(1, 1));

  write_fast(machine, "\x1b[>3h");
  EXPECT_EQ(console.lines(), 20);
  EXPECT_EQ(machine.text().rows(), 20);
  write_fast(machine, "\x1b[21;01H");
  EXPECT_EQ(machine.text().cursor_cell(), text_cell(1, 1));
  write_fast(machine, "\x1b[20;01H");
  EXPECT_EQ(machine.text().cursor_cell(), text_cell(20, 1));
  write_fast(machine, "\x1b[>3l");
  EXPECT_EQ(console.lines(), 25);
  EXPECT_EQ(machine.text().rows(), 25);

  EXPECT_TRUE(host.console.empty());
  EXPECT_EQ(row_text(machine, 1), std::string(80, ' '));
}

TEST(DosConsoleEscapeTest, TwentyLineConsoleRefusesRowTwentyOne) {
  Machine machine(testing::with_text_lines(20));
  EXPECT_EQ(machine.console().lines(), 20);
  write_fast(machine, "\x1b[21;01H");
  EXPECT_EQ(machine.text().cursor_cell(), text_cell(1, 1));
}

TEST(DosConsoleEscapeTest, UnknownAndOverlongSequencesAreDropped) {
  RecordingHost host;
  Machine machine({}, &host);
  write_fast(machine, "\x1b[2J");
  write_fast(machine, "\x1b*");
  EXPECT_EQ(machine.text().cursor_cell(), text_cell(1, 1));
  EXPECT_TRUE(host.console.empty());
  // A sequence is dropped after 16 bytes; what follows is text.
  write_fast(machine, "\x1b[" + std::string(40, '1') + "H");
  EXPECT_EQ(host.console, std::string(24, '1') + "H");
  EXPECT_EQ(machine.text().cursor_cell(), text_cell(1, 26));
}

}  // namespace
}  // namespace drops::machine
