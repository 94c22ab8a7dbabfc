// SPDX-License-Identifier: MIT
// The terminal key decoder on arbitrary bytes, cut into reads as a terminal delivers
// them. Every key stroke it gives is one the keyboard has (a character, a pair only after
// a Shift-JIS lead byte, F1..F10, an editing key); no read gives more strokes than it has
// bytes; the same reads always decode the same. Anything else aborts, for the fuzzer to
// report. Shared by the fuzz target and the regression tests.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_input.h"
#include "host/terminal/terminal.h"
#include "keyboard_stroke_check.h"

namespace drops::fuzz {

// The reads: each a length byte (0..63) and that many bytes after it.
inline std::vector<std::span<const std::uint8_t>> terminal_reads(
    std::span<const std::uint8_t> bytes) {
  FuzzInput in(bytes);
  std::vector<std::span<const std::uint8_t>> reads;
  while (!in.empty()) reads.push_back(in.take(in.byte() % 64));
  return reads;
}

inline std::vector<machine::KeyStroke> decode_reads(
    const std::vector<std::span<const std::uint8_t>>& reads) {
  host::TerminalKeyDecoder decoder;
  std::vector<machine::KeyStroke> strokes;
  std::size_t fed = 0;
  for (const std::span<const std::uint8_t> read : reads) {
    const std::vector<machine::KeyStroke> more = decoder.feed(read);
    fed += read.size();
    strokes.insert(strokes.end(), more.begin(), more.end());
    if (strokes.size() > fed) keys_fault("more strokes than bytes");
  }
  return strokes;
}

inline void run_terminal_keys(std::span<const std::uint8_t> bytes) {
  const std::vector<std::span<const std::uint8_t>> reads = terminal_reads(bytes);
  const std::vector<machine::KeyStroke> strokes = decode_reads(reads);
  for (const machine::KeyStroke& stroke : strokes) check_keyboard_stroke(stroke);
  if (!(decode_reads(reads) == strokes)) keys_fault("two decodings differ");
  // Every byte at once, as one read, decodes by the same rules.
  for (const machine::KeyStroke& stroke : host::decode_terminal_keys(bytes)) {
    check_keyboard_stroke(stroke);
  }
}

}  // namespace drops::fuzz
