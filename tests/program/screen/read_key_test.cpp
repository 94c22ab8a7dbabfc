// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/recording_host.h"
#include "program/screen/console_setup.h"
#include "program/screen/read_key.h"
#include "program/screen/screen.h"

namespace drops::screen {
namespace {

using machine::Key;
using machine::KeyStroke;
using machine::testing::character;
using machine::testing::function_key;
using machine::testing::RecordingHost;
using machine::testing::with_ctrl;
using machine::testing::with_grph;

// A machine set up as at the program's start: the program's function keys installed.
class ReadKeyTest : public ::testing::Test {
 protected:
  explicit ReadKeyTest(machine::MachineConfig config = {})
      : machine(std::move(config), &host), screen(machine), strings(machine) {
    saved = set_up_console(screen);
    set_up_text_and_keys(screen, saved);
  }

  std::string poll() {
    const TemporaryString key = read_key(machine, strings, machine.config().stdin_is_console);
    return {key.bytes().begin(), key.bytes().end()};
  }
  void press(const KeyStroke& stroke) { machine.keyboard().press(stroke); }

  RecordingHost host;
  machine::Machine machine;
  Screen screen;
  StringSpace strings;
  ConsoleSaved saved;
};

TEST_F(ReadKeyTest, NoKeyWaitingGivesTheSharedEmptyStringAtOnce) {
  const machine::Cycles before = machine.now();
  TemporaryString key = read_key(machine, strings, true);
  EXPECT_EQ(key.length(), 0);
  EXPECT_FALSE(key.holds_place());
  EXPECT_LT(machine.now() - before, machine::seconds_to_cycles(0.001));
  EXPECT_FALSE(strings_equal(strings, one_char_string(strings, 27), std::move(key)));
  EXPECT_TRUE(host.trace.empty());
}

TEST_F(ReadKeyTest, EscEqualsTheOneCharacterEscString) {
  press(character(0x1B));
  ByteString key_text;
  assign_string(strings, read_key(machine, strings, true), key_text);
  EXPECT_EQ(key_text, ByteString("\x1b"));
  EXPECT_TRUE(strings_equal(strings, one_char_string(strings, 27), key_text));
  EXPECT_EQ(strings.temporaries(), 0);
  EXPECT_EQ(host.trace, std::vector<std::string>{"key key=1b"});
}

TEST_F(ReadKeyTest, KeysTypedAheadComeOnePerPollInOrder) {
  for (std::uint8_t c : {0x61, 0x62, 0x1B}) press(character(c));
  EXPECT_EQ(poll(), "a");
  EXPECT_EQ(poll(), "b");
  EXPECT_EQ(poll(), "\x1b");
  EXPECT_EQ(poll(), "");
  EXPECT_EQ(host.trace, (std::vector<std::string>{"key key=61", "key key=62", "key key=1b"}));
}

TEST_F(ReadKeyTest, FunctionAndEditingKeysGiveZeroAndTheKeyNumber) {
  struct Case {
    KeyStroke stroke;
    std::string result;
  };
  const Case cases[] = {
      {function_key(1), std::string("\0\x3b", 2)},
      {function_key(10), std::string("\0\x44", 2)},
      {function_key(1, true), std::string("\0\x54", 2)},
      {function_key(10, true), std::string("\0\x5d", 2)},
      {KeyStroke{.key = Key::kUp}, std::string("\0\x48", 2)},
      {KeyStroke{.key = Key::kLeft}, std::string("\0\x4b", 2)},
      {KeyStroke{.key = Key::kRight}, std::string("\0\x4d", 2)},
      {KeyStroke{.key = Key::kDown}, std::string("\0\x50", 2)},
      {KeyStroke{.key = Key::kInsert}, std::string("\0\x52", 2)},
      {KeyStroke{.key = Key::kDelete}, std::string("\0\x53", 2)},
      {KeyStroke{.key = Key::kRollUp}, std::string("\0\x51", 2)},
      {KeyStroke{.key = Key::kRollDown}, std::string("\0\x49", 2)},
      {KeyStroke{.key = Key::kHomeClear}, std::string("\0\x47", 2)},
      {KeyStroke{.key = Key::kHomeClear, .shift = true}, std::string("\0\x47", 2)},
      {KeyStroke{.key = Key::kHelp}, std::string("\0\x4f", 2)},
      {KeyStroke{.character = 0x89, .trail = 0xBD}, "\x89\xBD"},
      {with_grph(function_key(2)), std::string("\0\x3c", 2)},  // GRPH drops editing keys only
  };
  for (const Case& c : cases) {
    press(c.stroke);
    EXPECT_EQ(poll(), c.result) << ::testing::PrintToString(c.result);
  }
  press(function_key(1));
  EXPECT_FALSE(
      strings_equal(strings, one_char_string(strings, 27), read_key(machine, strings, true)));
}

TEST_F(ReadKeyTest, GrphDiscardsEscBackspaceTabAndReturn) {
  for (std::uint8_t c : {0x1B, 0x08, 0x09, 0x0D}) press(with_grph(character(c)));
  EXPECT_EQ(poll(), "");
  press(with_grph(character(0x1B)));
  press(character(0x1B));
  EXPECT_EQ(poll(), "\x1b");  // the plain Esc behind it counts
  press(with_grph(character('a')));
  EXPECT_EQ(poll(), "a");
  EXPECT_EQ(host.trace, (std::vector<std::string>{"key key=1b", "key key=61"}));
}

TEST_F(ReadKeyTest, EditingKeysWithGrphOrCtrlAreDiscarded) {
  press(with_grph(KeyStroke{.key = Key::kRollUp}));
  press(with_ctrl(KeyStroke{.key = Key::kUp}));
  EXPECT_EQ(poll(), "");
  press(with_ctrl(KeyStroke{.key = Key::kHelp}));
  press(KeyStroke{.key = Key::kDown});
  EXPECT_EQ(poll(), std::string("\0\x50", 2));
}

TEST_F(ReadKeyTest, ANulCharacterIsFollowedByAnotherPoll) {
  press(character(0x00));
  press(character('x'));
  EXPECT_EQ(poll(), "x");
  press(character(0x00));
  EXPECT_EQ(poll(), "");
}

TEST_F(ReadKeyTest, ScheduledKeysCountOnlyOnceArrived) {
  machine.keyboard().schedule(machine.now() + machine::seconds_to_cycles(1.0), character(0x1B));
  EXPECT_EQ(poll(), "");
  machine.charge(machine::seconds_to_cycles(1.0));
  EXPECT_EQ(poll(), "\x1b");
}

class RedirectedReadKeyTest : public ReadKeyTest {
 protected:
  RedirectedReadKeyTest() : ReadKeyTest(machine::testing::with_redirected_input()) {}
};

TEST_F(RedirectedReadKeyTest, ReadsTheFileOneKeyPerPollToItsEnd) {
  host = RecordingHost("a\x1b\x89\xBD\r");
  press(character('k'));  // the keyboard is not read
  EXPECT_EQ(poll(), "a");
  EXPECT_EQ(poll(), "\x1b");
  EXPECT_EQ(poll(), "\x89\xBD");
  EXPECT_EQ(poll(), "\r");
  EXPECT_THROW(poll(), EndOfInput);
  EXPECT_EQ(strings.temporaries(), 0);
  EXPECT_EQ(host.trace,
            (std::vector<std::string>{"key key=61", "key key=1b", "key key=89bd", "key key=0d"}));
}

TEST_F(RedirectedReadKeyTest, ALeadByteAtTheEndComesBackAlone) {
  host = RecordingHost("\x89");
  EXPECT_EQ(poll(), "\x89");
  EXPECT_THROW(poll(), EndOfInput);
}

}  // namespace
}  // namespace drops::screen
