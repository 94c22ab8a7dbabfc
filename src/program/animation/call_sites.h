// SPDX-License-Identifier: MIT
// Where the module TEST's calls return to: the addresses its error report names.
#pragma once

#include <cstdint>

namespace drops::animation {

// The code segment of module TEST as loaded.
inline constexpr std::uint16_t kTestCodeSegment = 0x0E2A;

// The offset just after each call of the driver, in the order of the driver's code.
enum class CallSite : std::uint16_t {
  kClearScreenAtStart = 0x0019,
  kDropSprite = 0x00E4,  // the drawing and captures of the drop
  kLocateCursor = 0x0116,
  kPrintPrompt = 0x0124,
  kStartDelay = 0x0149,
  kReadKey = 0x0154,
  kAssignKey = 0x015C,
  kOneCharString = 0x0163,
  kStringsEqual = 0x016B,
  kEndProgram = 0x0171,
  kFallStep = 0x0183,
  kFallLoop = 0x01A4,
  kJitter = 0x01B5,
  kSetDropPoint = 0x01D0,
  kPutDrop = 0x01DD,
  kPositionDelay = 0x01F6,
  kSetBlankPoint = 0x0211,
  kPutBlank = 0x021E,
  kNextRow = 0x022D,
  kToneFrequency = 0x0245,
  kPlayTone = 0x025B,
  kSplashLoop = 0x0262,
  kSplashX = 0x0276,
  kSplashY = 0x028E,
  kRaiseSplashY = 0x02A6,
  kRingLoop = 0x02B1,
  kSetRingPoint = 0x02C2,
  kDrawRing = 0x02D1,
  kClearRing = 0x02D9,
  kNextRing = 0x02EB,
};

}  // namespace drops::animation
