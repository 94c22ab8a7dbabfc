// SPDX-License-Identifier: MIT
// The steps that play_tone, stop_tones and the tone handler share.
#pragma once

#include <cstdint>

#include "program/tone/tone_player.h"

namespace drops::tone {

// What the tone services write to the timer's ports.
inline constexpr std::uint8_t kBeeperOn = 0x06;            // port 37h: reset port C bit 3
inline constexpr std::uint8_t kBeeperOff = 0x07;           // port 37h: set port C bit 3
inline constexpr std::uint8_t kCounter0SquareWave = 0x36;  // counter 0, low then high, mode 3
inline constexpr std::uint8_t kCounter1SquareWave = 0x76;  // counter 1, low then high, mode 3

// A 16-bit count to a counter's data port, low byte first.
void write_count(machine::Machine& machine, std::uint16_t port, std::uint16_t count);

// Sets or clears bit 0 of the interrupt controller's mask: the timer interrupt is held
// off or flows again.
void hold_off_timer_interrupt(machine::Machine& machine);
void let_timer_interrupt_through(machine::Machine& machine);

// stop_tones as play_tone and the tone handler call it: with interrupts disabled and the
// timer interrupt held off from the first change to the last. The caller has checked the
// MS-DOS version.
void stop_tones_masked(TonePlayer& player);

// The tone handler's work on one timer interrupt.
void on_tone_tick(TonePlayer& player);

}  // namespace drops::tone
