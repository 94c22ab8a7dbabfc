// SPDX-License-Identifier: MIT
// Queued beeper tones: play_tone puts a note into the tone queue and returns; the tone
// handler, on the timer interrupt at about 600 ticks a second, sounds the notes one after
// another and gives the timer back to the system when the queue runs dry.
#pragma once

#include <cstdint>

#include "machine/interrupts.h"
#include "program/numeric/single.h"
#include "program/tone/tone_queue.h"

namespace drops::machine {
class Machine;
}

namespace drops::tone {

// Where the tone handler's code lives; interrupt 08h points here while the player runs.
inline constexpr machine::FarPointer kToneHandlerAddress{0x0A3C, 0x1F46};

inline constexpr std::uint8_t kTimerVector = 0x08;
// The system's own timer vector is kept here from start-up on.
inline constexpr std::uint8_t kSystemTimerVectorCopy = 0xF0;

// Counter 0's count while the player runs: 600.59 ticks a second at 2,457,600 Hz, 600.54
// at 1,996,800 Hz.
inline constexpr std::uint16_t kToneTickCountFast = 4092;
inline constexpr std::uint16_t kToneTickCountSlow = 3325;

// The state the tone handler shares with play_tone and stop_tones. It lives as long as
// the machine runs: the handler's code refers to it.
struct TonePlayer {
  explicit TonePlayer(machine::Machine& machine);
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;

  machine::Machine& machine;
  ToneQueue queue;
  std::uint16_t notes_waiting = 0;  // records queued that have not started
  std::uint16_t ticks_left = 0;     // of the sounding note, in tone ticks; 0 when silent
  bool active = false;              // the tone handler owns interrupt 08h

  // Learnt by set_up_tones.
  std::uint32_t timer_clock_hz = 2'457'600;
  std::uint16_t saved_timer_count = 0;  // counter 0's count as the system had it
  std::uint8_t dos_major = 0;

  std::int64_t tones_numbered = 0;  // calls that came to queue a note: numbers them in the trace
};

// Start-up: the MS-DOS version, the timer clock (port 42h bit 5) and counter 0's count.
void set_up_tones(TonePlayer& player);

// Start-up: keeps the system's timer vector (08h) in 0F0h, where stop_tones takes it
// back from. The caller saves 0F0h's own vector first.
void keep_system_timer_vector(machine::Machine& machine);

// Queues a tone of `frequency` Hz for `duration` units of 33 tone ticks (about 55 ms),
// waiting first until the sounding note has 1 tick left and at most one note waits.
// RuntimeError 5 for a negative or -0 duration, one rounding above 65535, a frequency of
// 1 to 37 or negative (after the wait), or MS-DOS 10 or later; 6 for a duration of 2^31
// or more. A duration of +0 stops all tones.
void play_tone(TonePlayer& player, std::int16_t frequency, Single duration);

// Silences the beeper, empties the queue and gives the timer back: vector 08h from 0F0h,
// counter 0 its saved count, counter 1 the system's 2 kHz beep. Does nothing on MS-DOS
// 10 or later.
void stop_tones(TonePlayer& player);

}  // namespace drops::tone
