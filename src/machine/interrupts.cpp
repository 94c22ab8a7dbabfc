// SPDX-License-Identifier: MIT
#include "machine/interrupts.h"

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

void Interrupts::raise(int line) {
  pending_ |= static_cast<std::uint8_t>(1u << line);
  dispatch_pending();
}

void Interrupts::dispatch_pending() {
  if (dispatching_) return;
  dispatching_ = true;
  for (int line = 0; line < 8 && interrupt_flag_; ++line) {
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << line);
    if (!(pending_ & bit) || (mask_ & bit) || in_service(line)) continue;
    pending_ &= static_cast<std::uint8_t>(~bit);
    auto code = code_.find(vectors_[kIrqVectorBase + line]);
    if (code == code_.end()) continue;  // the system's own routine acknowledges and returns
    in_service_ |= bit;
    // The CPU clears IF on entry; the handler decides when to enable it again.
    interrupt_flag_ = false;
    code->second();
    interrupt_flag_ = true;
    line = -1;  // look again from the top: the handler may have let others through
  }
  dispatching_ = false;
}

}  // namespace drops::machine
