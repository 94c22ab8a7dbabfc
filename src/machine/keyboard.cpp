// SPDX-License-Identifier: MIT
#include "machine/keyboard.h"

#include <algorithm>

#include "machine/machine.h"

namespace drops::machine {

namespace {

template <std::size_t N>
std::span<const std::uint8_t> up_to_nul(const std::array<std::uint8_t, N>& entry) {
  const auto end = std::find(entry.begin(), entry.end(), std::uint8_t{0});
  return {entry.data(), static_cast<std::size_t>(end - entry.begin())};
}

template <std::size_t N>
void store_with_nul(std::array<std::uint8_t, N>& entry, std::span<const std::uint8_t> bytes) {
  entry.fill(0);
  std::copy_n(bytes.begin(), std::min(bytes.size(), N - 1), entry.begin());
}

}  // namespace

std::span<const std::uint8_t> FunctionKeyTable::function_key(int index) const {
  return up_to_nul(function_keys[index]);
}

std::span<const std::uint8_t> FunctionKeyTable::editing_key(EditingKey key) const {
  return up_to_nul(editing_keys[static_cast<int>(key)]);
}

void FunctionKeyTable::set_function_key(int index, std::span<const std::uint8_t> bytes) {
  store_with_nul(function_keys[index], bytes);
}

void FunctionKeyTable::set_editing_key(EditingKey key, std::span<const std::uint8_t> bytes) {
  store_with_nul(editing_keys[static_cast<int>(key)], bytes);
}

FunctionKeyTable system_function_keys() {
  // F1..F10 send ESC and a letter, the cursor keys move the command line's cursor;
  // SHIFT + F1..F10, the ROLL keys and HELP send nothing.
  static constexpr std::uint8_t kFunctionLetters[] = {'S', 'T', 'U', 'V', 'W',
                                                      'E', 'J', 'P', 'Q', 'Z'};
  struct EditingDefault {
    EditingKey key;
    std::uint8_t bytes[2];
    std::size_t length;
  };
  static constexpr EditingDefault kEditing[] = {
      {EditingKey::kInsert, {0x1B, 'P'}, 2}, {EditingKey::kDelete, {0x7F}, 1},
      {EditingKey::kUp, {0x0B}, 1},          {EditingKey::kLeft, {0x08}, 1},
      {EditingKey::kRight, {0x0C}, 1},       {EditingKey::kDown, {0x0A}, 1},
      {EditingKey::kHomeClear, {0x1A}, 1},   {EditingKey::kShiftHomeClear, {0x1E}, 1},
  };
  FunctionKeyTable table;
  for (int i = 0; i < 10; ++i) {
    const std::uint8_t bytes[] = {0x1B, kFunctionLetters[i]};
    table.set_function_key(i, bytes);
  }
  for (const EditingDefault& entry : kEditing) {
    table.set_editing_key(entry.key, {entry.bytes, entry.length});
  }
  return table;
}

Keyboard::Keyboard(Machine& machine) : machine_(machine), function_keys_(system_function_keys()) {
  machine_.clock().set_handler(TimedEvent::kKeyArrival, [this] { deliver_arrivals(); });
}

std::uint8_t Keyboard::modifier_bits(const KeyStroke& stroke) {
  return static_cast<std::uint8_t>((stroke.shift ? kShiftStateShift : 0) |
                                   (stroke.grph ? kShiftStateGrph : 0) |
                                   (stroke.ctrl ? kShiftStateCtrl : 0));
}

void Keyboard::press(const KeyStroke& stroke) {
  if (static_cast<int>(buffer_.size()) >= kBufferEntries) return;
  buffer_.push_back(stroke);
}

void Keyboard::schedule(Cycles at, const KeyStroke& stroke) {
  scheduled_.emplace(at, stroke);
  schedule_next_arrival();
}

bool Keyboard::no_key_can_come() const {
  return input_closed_ && scheduled_.empty();
}

void Keyboard::set_held_modifiers(bool grph, bool ctrl) {
  held_modifiers_ =
      static_cast<std::uint8_t>((grph ? kShiftStateGrph : 0) | (ctrl ? kShiftStateCtrl : 0));
}

void Keyboard::deliver_arrivals() {
  const Cycles now = machine_.now();
  while (!scheduled_.empty() && scheduled_.begin()->first <= now) {
    press(scheduled_.begin()->second);
    scheduled_.erase(scheduled_.begin());
  }
  schedule_next_arrival();
}

void Keyboard::schedule_next_arrival() {
  if (scheduled_.empty()) {
    machine_.clock().cancel(TimedEvent::kKeyArrival);
  } else {
    machine_.clock().schedule(TimedEvent::kKeyArrival, scheduled_.begin()->first);
  }
}

std::optional<KeyStroke> Keyboard::take() {
  if (buffer_.empty()) return std::nullopt;
  const KeyStroke stroke = buffer_.front();
  buffer_.pop_front();
  taken_modifiers_ = modifier_bits(stroke);
  return stroke;
}

void Keyboard::flush() {
  buffer_.clear();
  taken_modifiers_ = 0;
}

std::uint8_t Keyboard::shift_state() {
  machine_.charge(machine_.costs().port_access);
  std::uint8_t state = held_modifiers_ | taken_modifiers_;
  for (const KeyStroke& stroke : buffer_) state |= modifier_bits(stroke);
  return state;
}

FunctionKeyTable Keyboard::read_function_keys() {
  machine_.charge(machine_.costs().dos_call);
  return function_keys_;
}

void Keyboard::write_function_keys(const FunctionKeyTable& table) {
  machine_.charge(machine_.costs().dos_call);
  function_keys_ = table;
}

}  // namespace drops::machine
