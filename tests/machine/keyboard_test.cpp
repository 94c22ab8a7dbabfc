// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <vector>

#include "machine/machine.h"
#include "machine/recording_host.h"

namespace drops::machine {
namespace {

using testing::character;
using testing::with_ctrl;
using testing::with_grph;

std::vector<std::uint8_t> take_all(Keyboard& keyboard) {
  std::vector<std::uint8_t> taken;
  while (auto stroke = keyboard.take()) taken.push_back(stroke->character);
  return taken;
}

TEST(KeyboardTest, TypeAheadHoldsSixteenKeysInOrderAndLosesTheRest) {
  Machine machine;
  for (int i = 0; i < 20; ++i)
    machine.keyboard().press(character(static_cast<std::uint8_t>('a' + i)));
  EXPECT_EQ(machine.keyboard().keys_waiting(), Keyboard::kBufferEntries);
  std::vector<std::uint8_t> expected;
  for (int i = 0; i < 16; ++i) expected.push_back(static_cast<std::uint8_t>('a' + i));
  EXPECT_EQ(take_all(machine.keyboard()), expected);
  machine.keyboard().press(character('z'));
  EXPECT_EQ(take_all(machine.keyboard()), std::vector<std::uint8_t>{'z'});
}

TEST(KeyboardTest, ScheduledKeysArriveAtTheirVirtualTimesTiesInOrderGiven) {
  Machine machine;
  Keyboard& keyboard = machine.keyboard();
  keyboard.schedule(2000, character('c'));
  keyboard.schedule(1000, character('a'));
  keyboard.schedule(1000, character('b'));
  keyboard.close_input();
  EXPECT_FALSE(keyboard.no_key_can_come());

  machine.charge(999);
  EXPECT_EQ(keyboard.keys_waiting(), 0);
  machine.charge(1);
  EXPECT_EQ(take_all(keyboard), (std::vector<std::uint8_t>{'a', 'b'}));
  EXPECT_FALSE(keyboard.no_key_can_come());
  machine.charge(1000);
  EXPECT_EQ(take_all(keyboard), std::vector<std::uint8_t>{'c'});
  EXPECT_TRUE(keyboard.no_key_can_come());
}

TEST(KeyboardTest, ScheduledKeysIntoAFullBufferAreLost) {
  Machine machine;
  for (int i = 0; i < 16; ++i) machine.keyboard().press(character('x'));
  machine.keyboard().schedule(10, character('y'));
  machine.charge(10);
  const std::vector<std::uint8_t> taken = take_all(machine.keyboard());
  EXPECT_EQ(taken, std::vector<std::uint8_t>(16, 'x'));
}

TEST(KeyboardTest, ModifiersOfAStrokeAreHeldFromArrivalUntilReleased) {
  Machine machine;
  Keyboard& keyboard = machine.keyboard();
  keyboard.schedule(100, with_grph(character(0x1B)));
  keyboard.schedule(200, with_ctrl(character('a')));
  EXPECT_EQ(keyboard.shift_state() & (kShiftStateGrph | kShiftStateCtrl), 0);
  machine.charge(200);
  EXPECT_EQ(keyboard.shift_state() & (kShiftStateGrph | kShiftStateCtrl),
            kShiftStateGrph | kShiftStateCtrl);

  keyboard.take();
  EXPECT_EQ(keyboard.shift_state() & (kShiftStateGrph | kShiftStateCtrl),
            kShiftStateGrph | kShiftStateCtrl);  // the GRPH key is still being read
  keyboard.release_taken_key();
  EXPECT_EQ(keyboard.shift_state() & (kShiftStateGrph | kShiftStateCtrl), kShiftStateCtrl);
  keyboard.take();
  keyboard.release_taken_key();
  EXPECT_EQ(keyboard.shift_state() & (kShiftStateGrph | kShiftStateCtrl), 0);

  keyboard.set_held_modifiers(true, false);
  EXPECT_EQ(keyboard.shift_state() & (kShiftStateGrph | kShiftStateCtrl), kShiftStateGrph);
}

TEST(KeyboardTest, FunctionKeyTableIsSavedReplacedAndRestoredWhole) {
  Machine machine;
  Keyboard& keyboard = machine.keyboard();
  const FunctionKeyTable system = keyboard.read_function_keys();
  EXPECT_EQ(system, system_function_keys());

  FunctionKeyTable mine;
  const std::uint8_t f1[] = {0x80, 0x20};
  mine.set_function_key(0, f1);
  keyboard.write_function_keys(mine);
  EXPECT_EQ(keyboard.read_function_keys(), mine);
  EXPECT_NE(keyboard.read_function_keys(), system);

  keyboard.write_function_keys(system);
  EXPECT_EQ(keyboard.read_function_keys(), system);
}

TEST(KeyboardTest, DefinitionsAreCutToTheirEntrySize) {
  FunctionKeyTable table;
  const std::vector<std::uint8_t> long_text(30, 'k');
  table.set_function_key(19, long_text);
  table.set_editing_key(EditingKey::kShiftHomeClear, long_text);
  EXPECT_EQ(table.function_key(19).size(), 15u);
  EXPECT_EQ(table.editing_key(EditingKey::kShiftHomeClear).size(), 5u);
  EXPECT_TRUE(table.function_key(0).empty());
}

}  // namespace
}  // namespace drops::machine
