// SPDX-License-Identifier: MIT
#include "program/tone/tone_queue.h"

namespace drops::tone {

void ToneQueue::append(const NoteRecord& record) {
  put(record.kind);
  put(static_cast<std::uint8_t>(record.length));
  put(static_cast<std::uint8_t>(record.length >> 8));
  put(static_cast<std::uint8_t>(record.divisor));
  put(static_cast<std::uint8_t>(record.divisor >> 8));
}

NoteRecord ToneQueue::take() {
  NoteRecord record;
  record.kind = get();
  const std::uint8_t length_low = get();
  record.length = static_cast<std::uint16_t>(length_low | (get() << 8));
  const std::uint8_t divisor_low = get();
  record.divisor = static_cast<std::uint16_t>(divisor_low | (get() << 8));
  return record;
}

void ToneQueue::clear() {
  read_ = 0;
  write_ = 0;
  held_ = 0;
}

void ToneQueue::put(std::uint8_t byte) {
  bytes_[write_] = byte;
  write_ = static_cast<std::uint16_t>((write_ + 1) % kBytes);
  ++held_;
}

std::uint8_t ToneQueue::get() {
  const std::uint8_t byte = bytes_[read_];
  read_ = static_cast<std::uint16_t>((read_ + 1) % kBytes);
  --held_;
  return byte;
}

}  // namespace drops::tone
