// SPDX-License-Identifier: MIT
#include "machine/interrupts.h"

#include <bit>
#include <utility>

namespace drops::machine {

Interrupts::Interrupts() {
  // Every vector starts out pointing at a distinct system routine.
  for (int i = 0; i < 256; ++i) {
    vectors_[i] = FarPointer{0xFD80, static_cast<std::uint16_t>(0x1000 + 4 * i)};
  }
}

void Interrupts::register_code(FarPointer address, Handler handler) {
  code_[address] = std::move(handler);
  line_known_ = 0;
}

const Interrupts::Handler* Interrupts::line_code(int line) {
  const FarPointer vector = vectors_[kIrqVectorBase + line];
  const auto bit = static_cast<std::uint8_t>(1u << line);
  if (!(line_known_ & bit) || line_vector_[line] != vector) {
    const auto code = code_.find(vector);
    line_handler_[line] = code == code_.end() ? nullptr : &code->second;
    line_vector_[line] = vector;
    line_known_ |= bit;
  }
  return line_handler_[line];
}

void Interrupts::set_interrupt_flag(bool enabled) {
  interrupt_flag_ = enabled;
  if (enabled) dispatch_pending();
}

void Interrupts::write_mask(std::uint8_t mask) {
  mask_ = mask;
  dispatch_pending();
}

void Interrupts::write_command(std::uint8_t command) {
  if (command == 0x20) {
    // Non-specific end of interrupt: the highest-priority line in service is done.
    for (int line = 0; line < 8; ++line) {
      if (in_service(line)) {
        in_service_ &= static_cast<std::uint8_t>(~(1u << line));
        break;
      }
    }
    dispatch_pending();
  }
}

void Interrupts::dispatch_ready() {
  dispatching_ = true;
  // The lowest line that is requested, unmasked and not in service goes first; after a
  // handler, the lines are looked at again from the top, as it may have let others through.
  while (interrupt_flag_) {
    const auto ready = static_cast<std::uint8_t>(pending_ & ~mask_ & ~in_service_);
    if (ready == 0) break;
    const int line = std::countr_zero(ready);
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << line);
    pending_ &= static_cast<std::uint8_t>(~bit);
    const Handler* code = line_code(line);
    if (!code) continue;  // the system's own routine acknowledges and returns
    in_service_ |= bit;
    // The CPU clears IF on entry; the handler decides when to enable it again.
    interrupt_flag_ = false;
    (*code)();
    interrupt_flag_ = true;
  }
  dispatching_ = false;
}

}  // namespace drops::machine
