// SPDX-License-Identifier: MIT
#include "host/outputs/video_recording.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <fmt/format.h>

#include "host/outputs/gif_writer.h"
#include "host/outputs/modules.h"
#include "host/system/language.h"
#include "host/terminal/shown_text.h"
#include "machine/display.h"

namespace drops::host {

namespace {

struct FormatName {
  std::string_view extension;
  VideoFormat format;
};
constexpr std::array<FormatName, 2> kFormats{
    {{".mp4", VideoFormat::kMp4}, {".gif", VideoFormat::kGif}}};

bool ends_with_ignoring_case(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  return std::equal(end.begin(), end.end(), text.end() - end.size(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

std::unique_ptr<VideoEncoder> make_encoder(VideoFormat format, std::uint32_t timer_clock_hz,
                                           VideoQuality quality, bool filtered_sound,
                                           std::optional<VideoSize> size, std::string& error) {
  const bool doubled = video_size_for(format, size) == VideoSize::kDoubled;
  if (format == VideoFormat::kGif) return std::make_unique<GifEncoder>(doubled);
  const auto make =
      reinterpret_cast<MakeMp4Writer>(module_symbol(kMp4Module, kMakeMp4Writer, error));
  if (!make) return nullptr;
  return std::unique_ptr<VideoEncoder>(
      make(timer_clock_hz, Mp4Settings{.lossless = quality == VideoQuality::kLossless,
                                       .filtered_sound = filtered_sound,
                                       .native_size = !doubled}));
}

}  // namespace

std::optional<VideoFormat> video_format_of(std::string_view path) {
  for (const FormatName& name : kFormats) {
    if (ends_with_ignoring_case(path, name.extension)) return name.format;
  }
  return std::nullopt;
}

VideoSize video_size_for(VideoFormat format, std::optional<VideoSize> asked) {
  if (asked) return *asked;
  return format == VideoFormat::kMp4 ? VideoSize::kDoubled : VideoSize::kNative;
}

bool mp4_recording_available() {
  std::string error;
  return module_symbol(kMp4Module, kMakeMp4Writer, error) != nullptr;
}

std::uint64_t video_frames_before(machine::Cycles time) {
  // Period k starts at refresh_time(k) = floor(k x C / R) with C = cycles per second x 100
  // and R = 5642; that is before `time` exactly when k x C < time x R.
  constexpr unsigned __int128 kCyclesPerHundredSeconds = machine::kCyclesPerSecond * 100;
  const unsigned __int128 scaled =
      static_cast<unsigned __int128>(time) * machine::kRefreshHundredthsHz;
  return static_cast<std::uint64_t>((scaled + kCyclesPerHundredSeconds - 1) /
                                    kCyclesPerHundredSeconds);
}

VideoRecording::VideoRecording(VideoFormat format, std::uint32_t timer_clock_hz,
                               VideoQuality quality, bool filtered_sound,
                               std::optional<VideoSize> size)
    : encoder_(make_encoder(format, timer_clock_hz, quality, filtered_sound, size, unavailable_)) {}

bool VideoRecording::open(const std::string& path, std::string& error) {
  if (!encoder_) {
    error = tr_format("{}: MP4 recording is not available ({})", shown_text(path), unavailable_);
    return false;
  }
  return encoder_->open(path, error);
}

void VideoRecording::add_refresh(const machine::Frame& frame, machine::Cycles time) {
  const std::uint64_t index = video_frames_before(time);  // this frame's period
  if (frames_ == 0) {
    // The periods before the first refresh show its frame.
    encoder_->add_frame(frame);
    encoder_->extend(index);
  } else {
    if (index < frames_) return;  // a second frame for a period already given
    if (index > frames_) encoder_->extend(index - frames_);
    encoder_->add_frame(frame);
  }
  frames_ = index + 1;
}

void VideoRecording::complete(const machine::Frame& screen, machine::Cycles now) {
  if (completed_) return;
  const machine::Cycles end = std::min(now, end_);
  const std::uint64_t periods = std::max<std::uint64_t>(1, video_frames_before(end));
  if (frames_ == 0) {
    encoder_->add_frame(screen);
    frames_ = 1;
  }
  if (periods > frames_) encoder_->extend(periods - frames_);
  frames_ = std::max(frames_, periods);
  encoder_->complete(end);
  completed_ = true;
}

bool VideoRecording::finish(const machine::Frame& screen, machine::Cycles now, std::string& error) {
  complete(screen, now);
  return encoder_->finish(std::min(now, end_), error);
}

}  // namespace drops::host
