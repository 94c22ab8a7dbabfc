// SPDX-License-Identifier: MIT
// What play_tone queues for a frequency and a duration, and what it refuses.
#include <gtest/gtest.h>

#include <optional>

#include "play_tone_error.h"
#include "program/numeric/runtime_error.h"
#include "tone_fixture.h"

namespace drops::tone {
namespace {

using testing::play_tone_error;
using testing::ToneFixture;

// The one record a call on an idle player leaves in the queue, if any.
std::optional<NoteRecord> queued_record(ToneFixture& fixture) {
  if (fixture.player.queue.empty()) return std::nullopt;
  EXPECT_EQ(fixture.player.queue.bytes_held(), ToneQueue::kRecordBytes);
  return fixture.player.queue.take();
}

TEST(PlayTone, DivisorsAtBothTimerClocks) {
  struct Case {
    std::int16_t frequency;
    std::uint16_t divisor_fast;  // at 2,457,600 Hz
    std::uint16_t divisor_slow;  // at 1,996,800 Hz
  };
  const Case cases[] = {
      {38, 64673, 52547}, {4357, 564, 458}, {5000, 491, 399}, {32767, 75, 60}, {0, 37, 30},
  };
  for (const Case& c : cases) {
    for (const std::uint32_t clock : {2'457'600u, 1'996'800u}) {
      SCOPED_TRACE(::testing::Message() << "f = " << c.frequency << " at " << clock << " Hz");
      ToneFixture fixture(clock);
      play_tone(fixture.player, c.frequency, Single::from_int(1));
      const std::optional<NoteRecord> record = queued_record(fixture);
      ASSERT_TRUE(record);
      EXPECT_EQ(record->kind, kNoteKindTone);
      EXPECT_EQ(record->length, 33);
      EXPECT_EQ(record->divisor, clock == 2'457'600u ? c.divisor_fast : c.divisor_slow);
    }
  }
}

TEST(PlayTone, LengthsAndRefusalsByDuration) {
  constexpr int kQueuesNothing = -1;
  struct Case {
    const char* what;
    Single duration;
    int length_or_error;  // ticks queued, kQueuesNothing, or the run-time error number
    bool is_error;
  };
  const Case cases[] = {
      {"1", Single::from_int(1), 33, false},
      {"0.5", Single::from_float(0.5f), 16, false},
      {"0.023", Single::from_float(0.023f), 1, false},
      {"0.02", Single::from_float(0.02f), kQueuesNothing, false},
      {"1985.8", Single::from_float(1985.8f), 65532, false},
      {"1985.9", Single::from_float(1985.9f), 65535, false},
      {"65535", Single::from_int(65535), 65535, false},
      {"65535.4", Single::from_float(65535.4f), 65535, false},
      {"0", Single::from_int(0), kQueuesNothing, false},
      {"65535.5", Single::from_float(65535.5f), 5, true},
      {"-1", Single::from_int(-1), 5, true},
      {"-0", Single::from_bits(0x80000000u), 5, true},
      {"2^31", Single::from_float(2147483648.0f), 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToneFixture fixture;
    if (c.is_error) {
      EXPECT_EQ(play_tone_error(fixture.player, 440, c.duration), c.length_or_error);
      EXPECT_TRUE(fixture.player.queue.empty());
      continue;
    }
    play_tone(fixture.player, 440, c.duration);
    const std::optional<NoteRecord> record = queued_record(fixture);
    if (c.length_or_error == kQueuesNothing) {
      EXPECT_FALSE(record);
      EXPECT_FALSE(fixture.player.active);
    } else {
      ASSERT_TRUE(record);
      EXPECT_EQ(record->length, c.length_or_error);
    }
  }
}

// A duration too short to queue anything returns before the frequency is looked at.
TEST(PlayTone, ShortDurationDoesNotCheckTheFrequency) {
  ToneFixture fixture;
  play_tone(fixture.player, 26, Single::from_float(0.01f));
  EXPECT_TRUE(fixture.player.queue.empty());
  EXPECT_TRUE(fixture.host.events.empty());
}

TEST(PlayTone, TraceNumbersTheTonesAndShowsWhatWasQueued) {
  ToneFixture fixture;
  play_tone(fixture.player, 4357, Single::from_int(1));
  EXPECT_EQ(play_tone_error(fixture.player, 26, Single::from_int(1)), 5);
  ASSERT_EQ(fixture.host.events.size(), 2u);
  const auto& queued = fixture.host.events[0];
  EXPECT_EQ(queued.name, "tone");
  EXPECT_EQ(queued.fields, (std::map<std::string, std::int64_t>{
                               {"n", 1}, {"freq", 4357}, {"divisor", 564}, {"length", 33}}));
  const auto& refused = fixture.host.events[1];
  EXPECT_EQ(refused.name, "tone");
  EXPECT_EQ(refused.fields, (std::map<std::string, std::int64_t>{{"n", 2}, {"freq", 26}}));
}

}  // namespace
}  // namespace drops::tone
