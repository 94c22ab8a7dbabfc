// SPDX-License-Identifier: MIT
#include "host/terminal/terminal.h"

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "host/key_stroke_print.h"

namespace drops::host {
namespace {

using machine::Key;
using machine::KeyStroke;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

KeyStroke character(std::uint8_t code) {
  return {.character = code};
}
KeyStroke function(std::uint8_t number) {
  return {.key = Key::kFunction, .number = number};
}
KeyStroke editing(Key key) {
  return {.key = key};
}

struct Decoding {
  std::string_view bytes;
  std::vector<KeyStroke> keys;
};

TEST(TerminalKeys, OneReadDecodesToTheseKeys) {
  const KeyStroke esc = character(0x1B);
  const Decoding cases[] = {
      {"", {}},
      {"a Z~\r", {character('a'), character(' '), character('Z'), character('~'), character(0x0D)}},
      {"\x03\x7F\t", {character(0x03), character(0x08), character(0x09)}},
      {"\x1b", {esc}},
      {"\x1b\x1b", {esc, esc}},
      {"\x1bq", {esc, character('q')}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D",
       {editing(Key::kUp), editing(Key::kDown), editing(Key::kRight), editing(Key::kLeft)}},
      {"\x1bOA\x1bOD", {editing(Key::kUp), editing(Key::kLeft)}},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {function(1), function(2), function(3), function(4)}},
      {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~", {function(1), function(5), function(6), function(10)}},
      {"\x1b[[A\x1b[[E", {function(1), function(5)}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {editing(Key::kInsert), editing(Key::kDelete), editing(Key::kRollDown),
        editing(Key::kRollUp)}},
      {"\x1b[H\x1bOH\x1b[1~\x1b[7~",
       {editing(Key::kHomeClear), editing(Key::kHomeClear), editing(Key::kHomeClear),
        editing(Key::kHomeClear)}},
      {"\x1b[F\x1b[4~\x1b[8~", {editing(Key::kHelp), editing(Key::kHelp), editing(Key::kHelp)}},
      // xterm's modifiers: 2 Shift, 3 Alt (GRPH), 5 Ctrl.
      {"\x1b[1;2P\x1b[15;2~\x1bO2Q",
       {{.key = Key::kFunction, .number = 1, .shift = true},
        {.key = Key::kFunction, .number = 5, .shift = true},
        {.key = Key::kFunction, .number = 2, .shift = true}}},
      {"\x1b[3;3~\x1b[1;5A",
       {{.key = Key::kDelete, .grph = true}, {.key = Key::kUp, .ctrl = true}}},
      // Sequences of no key here are dropped whole; the keys around them stay.
      {"a\x1b[24~\x1b[Z\x1b[?1;2cb\x1b[200;5~", {character('a'), character('b')}},
      // A sequence broken by a byte that cannot be in one: that byte stands alone.
      {"\x1b[1\rx", {character(0x0D), character('x')}},
      // UTF-8 text becomes Shift-JIS characters; what Shift-JIS lacks and bad bytes vanish.
      {"何ｱ", {{.character = 0x89, .trail = 0xBD}, character(0xB1)}},
      {"😀a\xFF"
       "b\xE4"
       "z",
       {character('a'), character('b'), character('z')}},
  };
  for (const Decoding& decoding : cases) {
    EXPECT_EQ(decode_terminal_keys(bytes_of(decoding.bytes)), decoding.keys)
        << testing::PrintToString(decoding.bytes);
  }
}

TEST(TerminalKeys, KeysCutOffAtTheEndOfAReadCompleteWithTheNext) {
  TerminalKeyDecoder decoder;
  EXPECT_TRUE(decoder.feed(bytes_of("\x1b[")).empty());
  EXPECT_EQ(decoder.feed(bytes_of("1")), std::vector<KeyStroke>{});
  EXPECT_EQ(decoder.feed(bytes_of("5~\x1bO")), std::vector<KeyStroke>{function(5)});
  EXPECT_EQ(decoder.feed(bytes_of("A\xE4\xBD")), std::vector<KeyStroke>{editing(Key::kUp)});
  EXPECT_EQ(decoder.feed(bytes_of("\x95")),
            (std::vector<KeyStroke>{KeyStroke{.character = 0x89, .trail = 0xBD}}));
  // Esc at the end of a read is Esc at once: nothing waits for more.
  EXPECT_EQ(decoder.feed(bytes_of("x\x1b")),
            (std::vector<KeyStroke>{character('x'), character(0x1B)}));
  EXPECT_EQ(decoder.feed(bytes_of("[")), std::vector<KeyStroke>{character('[')});
}

// A pseudo-terminal pair standing in for the user's terminal.
class PseudoTerminal : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &terminal_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(terminal_, &original_), 0);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    close(terminal_);
  }
  termios settings() const {
    termios now{};
    tcgetattr(terminal_, &now);
    return now;
  }
  void expect_original_settings() const {
    const termios now = settings();
    EXPECT_EQ(now.c_lflag, original_.c_lflag);
    EXPECT_EQ(now.c_iflag, original_.c_iflag);
    EXPECT_EQ(now.c_oflag, original_.c_oflag);
    EXPECT_EQ(0, std::memcmp(now.c_cc, original_.c_cc, sizeof now.c_cc));
  }
  void type(std::string_view text) {
    ASSERT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    tcdrain(master_);
    usleep(20'000);  // the pseudo-terminal passes the bytes on asynchronously
  }

  int master_ = -1;
  int terminal_ = -1;
  termios original_{};
};

TEST_F(PseudoTerminal, RawModeKeepsSigintAndIsUndoneAtTheEnd) {
  {
    TerminalRawMode raw(terminal_);
    ASSERT_TRUE(raw.active());
    const termios now = settings();
    EXPECT_FALSE(now.c_lflag & ECHO);
    EXPECT_FALSE(now.c_lflag & ICANON);
    EXPECT_TRUE(now.c_lflag & ISIG);
    EXPECT_FALSE(now.c_iflag & ICRNL);
    EXPECT_EQ(now.c_cc[VINTR], original_.c_cc[VINTR]);
    EXPECT_EQ(now.c_cc[VSUSP], original_.c_cc[VSUSP]);  // Ctrl+Z suspends the run
    EXPECT_EQ(now.c_cc[VQUIT], _POSIX_VDISABLE);
    EXPECT_EQ(now.c_oflag, original_.c_oflag);  // output still turns LF into CR LF
    // Only one raw mode at a time: a second one leaves the first one's saved settings.
    TerminalRawMode second(terminal_);
    EXPECT_FALSE(second.active());
  }
  expect_original_settings();
}

TEST_F(PseudoTerminal, SignalSafeRestoreUndoesRawModeEarly) {
  TerminalRawMode raw(terminal_);
  ASSERT_TRUE(raw.active());
  restore_terminal();
  expect_original_settings();
  restore_terminal();  // once more, and the destructor after it: no harm
  expect_original_settings();
}

TEST_F(PseudoTerminal, KeySourceReadsWhatWasTypedWithoutWaiting) {
  TerminalKeySource source(terminal_);
  ASSERT_TRUE(source.active());
  EXPECT_TRUE(source.read_available().empty());
  type("q\x1b[A\r");
  EXPECT_EQ(source.read_available(),
            (std::vector<KeyStroke>{character('q'), editing(Key::kUp), character(0x0D)}));
  EXPECT_TRUE(source.read_available().empty());
  EXPECT_FALSE(source.ended());
  close(master_);
  master_ = -1;
  EXPECT_TRUE(source.read_available().empty());
  EXPECT_TRUE(source.ended());
}

TEST(TerminalKeySource, IsInactiveWhenInputIsNoTerminal) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  ASSERT_EQ(write(pipe_ends[1], "x", 1), 1);
  TerminalKeySource source(pipe_ends[0]);
  EXPECT_FALSE(source.active());
  EXPECT_TRUE(source.read_available().empty());  // the bytes are the program's stdin
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

}  // namespace
}  // namespace drops::host
