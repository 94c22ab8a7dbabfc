// SPDX-License-Identifier: MIT
// GIF recordings: the 2-cs time line, changed rectangles, and files read back with giflib.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "host/outputs/gif_timing.h"
#include "host/outputs/gif_writer.h"
#include "host/outputs/video_recording.h"
#include "host/scratch_folder.h"
#include "host/video_gif_reader.h"
#include "machine/display.h"

namespace drops::host {
namespace {

using machine::Frame;
using machine::Rgb;
using testing::ScratchFolder;

constexpr machine::Cycles kCyclesPerSlot = machine::kCyclesPerSecond / kGifSlotsPerSecond;

TEST(GifTiming, EachSlotShowsTheFrameOfTheLastRefreshAtOrBeforeIt) {
  // Slot j starts at j/50 s; the frame shown then is the one of the period holding it.
  for (std::uint64_t period = 0; period < 20'000; ++period) {
    const std::uint64_t first = gif_slots_before_period(period);
    const std::uint64_t next = gif_slots_before_period(period + 1);
    ASSERT_LE(next - first, 1u) << period;  // a period is shorter than a slot
    for (std::uint64_t slot = first; slot < next; ++slot) {
      const machine::Cycles start = slot * kCyclesPerSlot;
      EXPECT_LE(machine::Display::refresh_time(period), start) << slot;
      EXPECT_LT(start, machine::Display::refresh_time(period + 1)) << slot;
    }
  }
  EXPECT_EQ(gif_slots_before_period(5642), 5000u);  // 100 s
}

TEST(GifTiming, SlotsBeforeATime) {
  const struct {
    machine::Cycles time;
    std::uint64_t slots;
  } cases[] = {{0, 0},
               {1, 1},
               {kCyclesPerSlot, 1},
               {kCyclesPerSlot + 1, 2},
               {machine::kCyclesPerSecond * 3 / 2, 75}};
  for (const auto& c : cases) EXPECT_EQ(gif_slots_before(c.time), c.slots) << c.time;
}

// Only palette entries are set here; the pixels stay as Frame's own construction leaves them.
// Indexes 7 and 23 give the same white.
Frame blank_frame() {
  Frame frame;
  frame.palette[0] = {0, 0, 0};
  frame.palette[3] = {255, 0, 255};
  frame.palette[7] = {255, 255, 255};
  frame.palette[16 + 7] = {255, 255, 255};
  return frame;
}

void paint(Frame& frame, int left, int top, int width, int height, std::uint8_t colour) {
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) frame.pixels[y * machine::kScreenWidth + x] = colour;
  }
}

// Pictures are compared as colours, not indexes, so a file may number its colours differently and
// still match.
std::vector<Rgb> rgb_of(const Frame& frame) {
  std::vector<Rgb> pixels;
  for (const std::uint8_t index : frame.pixels) pixels.push_back(frame.palette[index]);
  return pixels;
}

TEST(GifWriter, ChangedRectangleBoundsEveryDifference) {
  const Frame base = blank_frame();
  const struct {
    int left, top, width, height;
  } cases[] = {{0, 0, 1, 1},   {639, 399, 1, 1}, {300, 30, 20, 33}, {0, 0, 640, 400},
               {5, 7, 630, 2}, {7, 3, 1, 1},     {8, 3, 2, 1},      {631, 5, 2, 1},
               {632, 6, 8, 1}, {313, 9, 15, 1}};
  for (const auto& c : cases) {
    Frame changed = base;
    paint(changed, c.left, c.top, c.width, c.height, 3);
    EXPECT_EQ(changed_rectangle(base.pixels, changed.pixels),
              (GifRectangle{c.left, c.top, c.width, c.height}))
        << c.left << "," << c.top;
  }
  Frame two_points = base;
  two_points.pixels[10 * 640 + 600] = 3;
  two_points.pixels[200 * 640 + 4] = 7;
  EXPECT_EQ(changed_rectangle(base.pixels, two_points.pixels), (GifRectangle{4, 10, 597, 191}));
  EXPECT_EQ(changed_rectangle(base.pixels, base.pixels).width, 0);
  // Only the rows asked about count (the others are known to be the same).
  machine::FrameRows rows;
  rows.set(200);
  EXPECT_EQ(changed_rectangle(base.pixels, two_points.pixels, rows), (GifRectangle{4, 200, 1, 1}));
}

// A recording of `frames`, one per refresh, ended at `end`.
std::string record(const ScratchFolder& scratch, const std::vector<Frame>& frames,
                   machine::Cycles end) {
  const std::string path = scratch.file("out.gif");
  VideoRecording recording(std::make_unique<GifEncoder>());
  std::string error;
  EXPECT_TRUE(recording.open(path, error)) << error;
  for (std::size_t n = 0; n < frames.size(); ++n) {
    recording.add_refresh(frames[n], machine::Display::refresh_time(n + 1));
  }
  EXPECT_TRUE(recording.finish(frames.back(), end, error)) << error;
  return path;
}

// Each 2-cs slot of `movie` shows the frame of the refresh at or before its start: refresh
// n + 1 shows frames[n]; before the first refresh the first frame is shown.
void expect_every_slot_shows_its_frame(const testing::GifMovie& movie,
                                       const std::vector<Frame>& frames, machine::Cycles end) {
  testing::GifPlayback playback(movie);
  std::size_t shown = 0;
  for (std::uint64_t slot = 0; slot < gif_slots_before(end); ++slot) {
    const machine::Cycles time = slot * kCyclesPerSlot;
    while (shown + 1 < frames.size() && machine::Display::refresh_time(shown + 2) <= time) {
      ++shown;
    }
    ASSERT_EQ(playback.at(static_cast<std::int64_t>(slot * kGifCentisecondsPerSlot)),
              rgb_of(frames[shown]))
        << "slot " << slot;
  }
}

// `frames` as one display's frames one after another: each says which rows changed and
// where in them, as a display's do.
void stamp_as_a_display(std::vector<Frame>& frames) {
  for (std::size_t n = 0; n < frames.size(); ++n) {
    machine::FrameChanges& changes = frames[n].changes;
    changes.stamp = {1000, n + 1};
    if (n == 0) {
      changes.row_changed_in.fill(1);
      changes.palette_changed_in = 1;
      continue;
    }
    const Frame& before = frames[n - 1];
    changes.rows.reset();
    changes.row_changed_in = before.changes.row_changed_in;
    changes.palette = frames[n].palette != before.palette;
    changes.palette_changed_in = changes.palette ? n + 1 : before.changes.palette_changed_in;
    for (int y = 0; y < machine::kScreenHeight; ++y) {
      const std::uint8_t* a = before.row(y);
      const std::uint8_t* b = frames[n].row(y);
      if (std::memcmp(a, b, machine::kScreenWidth) == 0) continue;
      const int first = machine::first_difference(a, b, machine::kScreenWidth);
      const int last = machine::last_difference(a, b, first);
      changes.rows.set(y);
      changes.columns[y] = {static_cast<std::uint16_t>(first),
                            static_cast<std::uint16_t>(last + 1)};
      changes.row_changed_in[y] = n + 1;
    }
  }
}

TEST(GifWriter, EverySlotShowsItsFrameAndTheDelaysMakeTheLength) {
  ScratchFolder scratch;
  // A square moving one step at every refresh, resting now and then, and a colour change.
  std::vector<Frame> frames;
  Frame frame = blank_frame();
  for (int n = 0; n < 120; ++n) {
    if (n % 7 != 3) {
      paint(frame, 0, 0, 640, 400, 0);
      paint(frame, 100 + n, 50 + 2 * n, 16, 16, 3);
    }
    if (n == 90) frame.palette[0] = {0, 0, 170};  // the whole picture changes colour
    frames.push_back(frame);
  }
  const machine::Cycles end = machine::Display::refresh_time(121) + 12'345;
  const std::string path = record(scratch, frames, end);

  testing::GifMovie movie;
  std::string error;
  ASSERT_TRUE(testing::read_gif(path, movie, error)) << error;
  EXPECT_EQ(movie.width, 640);
  EXPECT_EQ(movie.height, 400);
  EXPECT_TRUE(movie.loops);
  EXPECT_EQ(movie.length_centiseconds(),
            static_cast<std::int64_t>(gif_slots_before(end) * kGifCentisecondsPerSlot));
  bool local_colours = false;
  for (const testing::GifImage& image : movie.images) {
    EXPECT_GE(image.delay_centiseconds, 2);
    EXPECT_EQ(image.delay_centiseconds % 2, 0);
    EXPECT_EQ(image.disposal, DISPOSE_DO_NOT);
    local_colours = local_colours || image.local_colours;
  }
  EXPECT_TRUE(local_colours);
  // Fewer images than slots: resting frames lengthen the image before them, and only the
  // square's rectangle is redrawn.
  EXPECT_LT(movie.images.size(), gif_slots_before(end));
  EXPECT_LT(movie.images[5].width * movie.images[5].height, 40 * 40);

  expect_every_slot_shows_its_frame(movie, frames, end);
}

TEST(GifWriter, PixelsShownAlreadyAreTransparentWhereThatIsSmaller) {
  ScratchFolder scratch;
  // A still, busy picture in which two pixels far apart change at each refresh: their
  // rectangle is mostly what the viewer shows already. Then the colours change (images of
  // their own colours, under which nothing is known to be transparent to), and back.
  Frame frame = blank_frame();
  std::uint32_t noise = 12345;
  for (std::uint8_t& pixel : frame.pixels) {
    noise = noise * 1103515245 + 12345;
    pixel = (noise >> 16) % 3 == 0 ? 0 : (noise >> 16) % 3 == 1 ? 3 : 7;
  }
  std::vector<Frame> frames;
  for (int n = 0; n < 100; ++n) {
    frame.pixels[(40 + n) * 640 + 100] = static_cast<std::uint8_t>(n % 2 == 0 ? 3 : 7);
    frame.pixels[(300 - n) * 640 + 500 - n] = static_cast<std::uint8_t>(n % 3 == 0 ? 0 : 7);
    if (n == 40) frame.palette[3] = {0, 170, 0};
    if (n == 65) frame.palette[3] = {255, 0, 255};
    frames.push_back(frame);
  }
  for (const bool as_a_display : {false, true}) {
    if (as_a_display) stamp_as_a_display(frames);
    const machine::Cycles end = machine::Display::refresh_time(101);
    const std::string path = record(scratch, frames, end);
    testing::GifMovie movie;
    std::string error;
    ASSERT_TRUE(testing::read_gif(path, movie, error)) << error;
    // Every large image in the first colours is transparent where nothing changed; none
    // in colours of its own is.
    int transparent = 0;
    for (const testing::GifImage& image : movie.images) {
      EXPECT_EQ(image.disposal, DISPOSE_DO_NOT);
      if (image.transparent >= 0) ++transparent;
      if (image.local_colours || image.width == 640) {
        EXPECT_EQ(image.transparent, -1);
      } else if (image.width > 100) {
        EXPECT_GE(image.transparent, 0) << image.left << "," << image.top;
      }
    }
    EXPECT_GT(transparent, 20) << as_a_display;
    expect_every_slot_shows_its_frame(movie, frames, end);
  }
}

TEST(GifWriter, AStillScreenOfHoursIsSplitIntoDelaysTheFieldHolds) {
  ScratchFolder scratch;
  const Frame frame = blank_frame();
  // 20 minutes of one picture: more than the 655.35 s one delay can say.
  const machine::Cycles end = 20 * 60 * machine::kCyclesPerSecond;
  const std::string path = record(scratch, {frame}, end);
  testing::GifMovie movie;
  std::string error;
  ASSERT_TRUE(testing::read_gif(path, movie, error)) << error;
  EXPECT_EQ(movie.length_centiseconds(), 20 * 60 * 100);
  EXPECT_GE(movie.images.size(), 2u);
  for (const testing::GifImage& image : movie.images) EXPECT_LE(image.delay_centiseconds, 65'535);
  EXPECT_EQ(movie.picture_at(20 * 60 * 100 - 1), rgb_of(frame));
}

TEST(GifWriter, RunEndedBeforeTheFirstRefreshIsOneImageOfTheScreen) {
  ScratchFolder scratch;
  const std::string path = scratch.file("short.gif");
  VideoRecording recording(std::make_unique<GifEncoder>());
  std::string error;
  ASSERT_TRUE(recording.open(path, error)) << error;
  Frame screen = blank_frame();
  paint(screen, 10, 10, 5, 5, 7);
  // No refresh was added, so the screen given to finish is the only source of a picture. Only slot
  // 0 starts before cycle 1000, which makes the length one slot, or 2 cs.
  ASSERT_TRUE(recording.finish(screen, 1000, error)) << error;
  testing::GifMovie movie;
  ASSERT_TRUE(testing::read_gif(path, movie, error)) << error;
  ASSERT_EQ(movie.images.size(), 1u);
  EXPECT_EQ(movie.length_centiseconds(), 2);
  EXPECT_EQ(movie.picture_at(0), rgb_of(screen));
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{"short.gif"});
}

TEST(GifWriter, NothingIsLeftWhenTheFileCannotBeMade) {
  ScratchFolder scratch;
  GifEncoder encoder;
  std::string error;
  // The folder "missing" does not exist, and open must neither create it nor leave a partial file;
  // the error has to name the path.
  EXPECT_FALSE(encoder.open(scratch.file("missing/out.gif"), error));
  EXPECT_NE(error.find("missing/out.gif"), std::string::npos) << error;
  EXPECT_TRUE(scratch.entries().empty());
}

}  // namespace
}  // namespace drops::host
