// SPDX-License-Identifier: MIT
// The tone queue: a ring of 192 bytes holding 5-byte note records back to back (a record
// may wrap round the end), with the count of bytes held.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "program/tone/note_record.h"

namespace drops::tone {

class ToneQueue {
 public:
  static constexpr std::size_t kBytes = 192;
  static constexpr std::size_t kRecordBytes = 5;
  // A record is accepted only while at most this many bytes are held: 38 records fit.
  static constexpr std::size_t kMostHeldForAppend = 187;

  std::uint16_t bytes_held() const { return held_; }
  bool empty() const { return held_ == 0; }
  bool has_room() const { return held_ <= kMostHeldForAppend; }

  // Callers check has_room() and !empty() first.
  void append(const NoteRecord& record);
  NoteRecord take();
  void clear();

 private:
  void put(std::uint8_t byte);
  std::uint8_t get();

  std::array<std::uint8_t, kBytes> bytes_{};
  std::uint16_t read_ = 0;
  std::uint16_t write_ = 0;
  std::uint16_t held_ = 0;
};

}  // namespace drops::tone
