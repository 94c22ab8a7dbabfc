#include "host/outputs/video_mp4.h"

#include <numeric>

#include <fmt/format.h>

#include "platform/display.h"

namespace drops::host {

namespace {

// The sound as AAC, made while the last pictures are encoded.
std::vector<std::string> sound_arguments(const std::string& sound, const std::string& output) {
  return {"-nostdin",  "-hide_banner",
          "-loglevel", "error",
          "-f",        "s16le",
          "-ar",       fmt::format("{}", api::kSampleRateHz),
          "-ac",       "1",
          "-i",        sound,
          "-c:a",      "aac",
          "-b:a",      "96k",
          "-f",        "mp4",
          "-y",        output};
}

// The stream and the sound into one file, both copied as they are. The stream's frames get
// the timestamps 0, 1, 2, ... in frame periods of exactly 100/5642 s: the track's clock
// ticks 2821 times a second and a frame lasts 50 ticks.
std::vector<std::string> muxing_arguments(const std::string& stream, const std::string& sound,
                                          const std::string& output) {
  constexpr std::uint64_t kCommon = std::gcd(platform::kRefreshHundredthsHz, std::uint64_t{100});
  constexpr std::uint64_t kTicksPerSecond = platform::kRefreshHundredthsHz / kCommon;  // 2821
  constexpr std::uint64_t kTicksPerFrame = 100 / kCommon;                              // 50
  return {
      "-nostdin",
      "-hide_banner",
      "-loglevel",
      "error",
      "-f",
      "h264",
      "-framerate",
      fmt::format("{}/100", platform::kRefreshHundredthsHz),
      "-i",
      stream,
      "-f",
      "mp4",
      "-i",
      sound,
      "-map",
      "0:v:0",
      "-map",
      "1:a:0",
      "-c",
      "copy",
      "-bsf:v",
      fmt::format("setts=ts=N*{0}:duration={0}:time_base=1/{1}", kTicksPerFrame, kTicksPerSecond),
      "-video_track_timescale",
      fmt::format("{}", kTicksPerSecond),
      "-movflags",
      "+faststart",
      "-f",
      "mp4",
      "-y",
      output};
}

}  // namespace

bool Mp4Encoder::open(const std::string& path, std::string& error) {
  return target_.open(path, error) && pictures_.open(path, error) &&
         sound_.open(path + ".sound", error) && encoded_sound_.open(path + ".aac", error);
}

void Mp4Encoder::catch_up(platform::Cycles now) {
  renderer_.render_until(now, samples_);
  sample_bytes_.clear();
  for (const std::int16_t sample : samples_) {
    const auto bits = static_cast<std::uint16_t>(sample);
    sample_bytes_.push_back(static_cast<std::uint8_t>(bits));
    sample_bytes_.push_back(static_cast<std::uint8_t>(bits >> 8));
  }
  samples_.clear();
  sound_.write(sample_bytes_);
}

bool Mp4Encoder::finish(platform::Cycles end, std::string& error) {
  catch_up(end);
  bool done = true;
  FfmpegProcess sound_encoder;
  if (std::fflush(sound_.stream()) != 0 || std::ferror(sound_.stream())) {
    error = "the sound could not be written";
    done = false;
  } else {
    done = sound_encoder.start(
        ffmpeg_, sound_arguments(sound_.temporary_path(), encoded_sound_.temporary_path()), error);
  }
  if (done) done = pictures_.finish(error);
  if (done) done = sound_encoder.finish(error);
  if (done) {
    FfmpegProcess muxer;
    done = muxer.start(ffmpeg_,
                       muxing_arguments(pictures_.stream_path(), encoded_sound_.temporary_path(),
                                        target_.temporary_path()),
                       error) &&
           muxer.finish(error);
  }
  sound_.abandon();
  encoded_sound_.abandon();
  if (!done) {
    error = fmt::format("{}: {}", target_.path(), error);
    target_.abandon();
    return false;
  }
  return target_.commit(error);
}

}  // namespace drops::host
