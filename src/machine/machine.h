// SPDX-License-Identifier: MIT
// The emulated PC-98 under MS-DOS: one object owning every device and the clock that ties
// them together. A test builds a fresh one in a line.
#pragma once

#include <initializer_list>
#include <string_view>

#include "machine/clock.h"
#include "machine/costs.h"
#include "machine/display.h"
#include "machine/dos.h"
#include "machine/dos_console.h"
#include "machine/graphics_bios.h"
#include "machine/host_interface.h"
#include "machine/interrupts.h"
#include "machine/keyboard.h"
#include "machine/machine_config.h"
#include "machine/text_display.h"
#include "machine/timer.h"
#include "machine/trace.h"

namespace drops::machine {

// Thrown at a safe point when the host ends the run (window closed, SIGINT, SIGTERM,
// --duration): the program ends as Esc ends it, at once.
struct HostEndRequest {};

class Machine {
 public:
  explicit Machine(MachineConfig config = {}, HostInterface* host = nullptr, CostTable costs = {});
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }
  const CostTable& costs() const { return costs_; }

  Clock& clock() { return clock_; }
  Cycles now() const { return clock_.now(); }
  std::uint64_t now_us() const { return cycles_to_microseconds(clock_.now()); }

  // Advances virtual time by the cost of an operation, delivering due events. Throws
  // HostEndRequest once the host has asked to end the run, at the first charge made
  // outside an interrupt handler and with interrupts enabled (a safe point).
  void charge(Cycles cycles) {
    // A quiet charge needs no look at the end request: once one is made, the clock watches
    // every charge.
    if (!clock_.charge(cycles) && end_requested_) end_if_safe();
  }
  // Cycles that can be charged now with no timed event delivered and no end: work charged
  // piece by piece within them may be done at once and charged once, and nobody can tell.
  Cycles quiet_cycles() const {
    const Cycles due = clock_.next_due();
    if (end_requested_ || due <= clock_.now()) return 0;
    return due == kNever ? kNever : due - clock_.now() - 1;
  }

  Interrupts& interrupts() { return interrupts_; }
  const Interrupts& interrupts() const { return interrupts_; }
  GraphicsBios& graphics() { return graphics_; }
  const GraphicsBios& graphics() const { return graphics_; }
  TextDisplay& text() { return text_; }
  const TextDisplay& text() const { return text_; }
  Keyboard& keyboard() { return keyboard_; }
  const Keyboard& keyboard() const { return keyboard_; }
  Dos& dos() { return dos_; }
  const Dos& dos() const { return dos_; }
  DosConsole& console() { return console_; }
  const DosConsole& console() const { return console_; }
  Timer& timer() { return timer_; }
  const Timer& timer() const { return timer_; }
  Display& display() { return display_; }
  const Display& display() const { return display_; }

  HostInterface& host() { return *host_; }
  void set_host(HostInterface* host) { host_ = host ? host : &no_host_; }

  // The host's end request; honoured at the next charge.
  void request_end() {
    end_requested_ = true;
    clock_.watch_charges();
  }
  bool end_requested() const { return end_requested_; }
  // While deferred, the request waits for the first charge after the deferral ends.
  void set_end_requests_deferred(bool deferred) { end_deferred_ = deferred; }
  // Lets the end sequence run to completion once the request has been seen.
  void acknowledge_end_request() { end_acknowledged_ = true; }

  // A host deadline on the clock (screenshots, --duration); on_deadline is called then.
  void set_host_deadline(Cycles due) { clock_.schedule(TimedEvent::kHostDeadline, due); }

  void note(RunEvent event) { host_->on_run_event(event, clock_.now()); }

  bool tracing() const { return host_->tracing(); }
  void trace(std::string_view event, std::initializer_list<TraceField> fields) {
    if (tracing()) host_->on_trace(TraceEvent{now_us(), event, fields});
  }

 private:
  // Throws HostEndRequest if the end request may be honoured now (a safe point).
  void end_if_safe();

  MachineConfig config_;
  CostTable costs_;
  HostInterface no_host_;
  HostInterface* host_;
  bool end_requested_ = false;
  bool end_acknowledged_ = false;
  bool end_deferred_ = false;
  Clock clock_;
  Interrupts interrupts_;
  GraphicsBios graphics_;
  TextDisplay text_;
  Keyboard keyboard_;
  Dos dos_;
  DosConsole console_;
  Timer timer_;
  Display display_;
};

}  // namespace drops::machine
