// SPDX-License-Identifier: MIT
// The interrupt vector table, the CPU's interrupt flag and the master interrupt controller.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>

namespace drops::machine {

struct FarPointer {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  auto operator<=>(const FarPointer&) const = default;
};

class Interrupts {
 public:
  using Handler = std::function<void()>;

  Interrupts();
  Interrupts(const Interrupts&) = delete;  // line_code's entries point into this one's map
  Interrupts& operator=(const Interrupts&) = delete;

  // The vector table, as MS-DOS function 25h/35h and direct writes see it.
  FarPointer vector(std::uint8_t number) const { return vectors_[number]; }
  void set_vector(std::uint8_t number, FarPointer target) { vectors_[number] = target; }
  const std::array<FarPointer, 256>& vectors() const { return vectors_; }

  // Code that lives at an address: program handlers register themselves here so that a
  // vector pointing at them reaches them. Addresses with nothing registered are the
  // system's own routines, which the emulation treats as returning at once.
  void register_code(FarPointer address, Handler handler);

  // CLI / STI.
  bool interrupt_flag() const { return interrupt_flag_; }
  void set_interrupt_flag(bool enabled);

  // Master interrupt controller: mask register (port 02h), command port (port 00h).
  std::uint8_t mask() const { return mask_; }
  void write_mask(std::uint8_t mask);
  void write_command(std::uint8_t command);  // 20h: end of interrupt
  bool in_service(int line) const { return (in_service_ >> line) & 1; }

  // A device raises an interrupt request line; it is serviced at once when the CPU and
  // the controller allow it, otherwise when they next do.
  void raise(int line) {
    pending_ |= static_cast<std::uint8_t>(1u << line);
    dispatch_pending();
  }
  bool dispatching() const { return dispatching_; }

 private:
  // Services the requests that may be serviced now; most calls find none.
  void dispatch_pending() {
    if (!dispatching_ && interrupt_flag_ && (pending_ & ~mask_ & ~in_service_) != 0) {
      dispatch_ready();
    }
  }
  void dispatch_ready();

  // The code registered at the vector of an interrupt line, or null for a system routine.
  const Handler* line_code(int line);

  std::array<FarPointer, 256> vectors_{};
  std::map<FarPointer, Handler> code_;
  // What line_code last found for each line, and at which vector: the map is searched
  // again only when the vector or the registrations change.
  std::array<FarPointer, 8> line_vector_{};
  std::array<const Handler*, 8> line_handler_{};
  std::uint8_t line_known_ = 0;  // bit n: line n's entries hold
  bool interrupt_flag_ = true;
  std::uint8_t mask_ = 0;
  std::uint8_t pending_ = 0;
  std::uint8_t in_service_ = 0;
  bool dispatching_ = false;
};

// The master controller's lines start at vector 08h on the PC-98.
inline constexpr std::uint8_t kIrqVectorBase = 0x08;

}  // namespace drops::machine
