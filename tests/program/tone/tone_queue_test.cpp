// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "program/tone/tone_queue.h"

namespace drops::tone {
namespace {

NoteRecord note(int i) {
  return {kNoteKindTone, static_cast<std::uint16_t>(1000 + i),
          static_cast<std::uint16_t>(0xA000 + i)};
}

TEST(ToneQueue, AcceptsWhileAtMost187BytesAreHeld) {
  ToneQueue queue;
  int appended = 0;
  while (queue.has_room()) queue.append(note(appended++));
  EXPECT_EQ(appended, 38);
  EXPECT_EQ(queue.bytes_held(), 190);
  queue.take();
  EXPECT_TRUE(queue.has_room());
}

TEST(ToneQueue, RecordsComeBackInOrderAcrossTheEndOfTheRing) {
  ToneQueue queue;
  // 192 is no multiple of 5: records soon straddle the end of the ring.
  for (int i = 0; i < 200; ++i) {
    queue.append(note(i));
    queue.append(note(i + 1000));
    EXPECT_EQ(queue.take(), note(i));
    EXPECT_EQ(queue.take(), note(i + 1000));
  }
  EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace drops::tone
