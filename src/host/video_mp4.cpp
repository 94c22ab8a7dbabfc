/*
 * Records pictures and sound separately and joins them at the end. open() starts an encoder
 * process that takes raw frames while the run lasts; catch_up() meanwhile writes the rendered
 * beeper sound to its own temporary. finish() completes both, runs a second process that muxes
 * them, and commits the target only if every step worked. Raw frames carry no times, so a picture
 * lasts as long as the number of times it is written.
 */
#include "host/video_mp4.h"

#include <fmt/format.h>

#include "host/video_yuv.h"
#include "platform/display.h"

namespace drops::host {

namespace {

// Frames in: YUV 4:2:0 at twice the screen's size and the display's exact rate. Out: H.264,
// tagged with the BT.601 matrix the frames were made with.
std::vector<std::string> encoding_arguments(const std::string& output) {
  // Options before -i describe the input, which has no header to tell its size, format or rate;
  // those after it apply to the output. A rate of 5642 hundredths is passed as the fraction
  // 5642/100, so no rounding builds up. -nostdin keeps ffmpeg from taking the frame pipe for
  // keyboard commands.
  return {"-nostdin",
          "-hide_banner",
          "-loglevel",
          "error",
          "-f",
          "rawvideo",
          "-pixel_format",
          "yuv420p",
          "-video_size",
          fmt::format("{}x{}", kVideoWidth, kVideoHeight),
          "-framerate",
          fmt::format("{}/100", platform::kRefreshHundredthsHz),
          "-i",
          "pipe:0",
          "-c:v",
          "libx264",
          "-preset",
          "veryfast",
          "-crf",
          "18",
          "-pix_fmt",
          "yuv420p",
          "-color_range",
          "tv",
          "-colorspace",
          "smpte170m",
          "-color_primaries",
          "smpte170m",
          "-color_trc",
          "smpte170m",
          "-an",
          "-f",
          "mp4",
          "-y",
          output};
}

// The encoded frames and the sound into one file; the pictures are copied as they are.
std::vector<std::string> muxing_arguments(const std::string& video, const std::string& sound,
                                          const std::string& output) {
  // The raw samples need their format, rate and channel count before their own -i. The maps take
  // the picture from input 0 and the sound from input 1, so the order of the two inputs matters.
  return {"-nostdin",  "-hide_banner",
          "-loglevel", "error",
          "-i",        video,
          "-f",        "s16le",
          "-ar",       fmt::format("{}", kSampleRateHz),
          "-ac",       "1",
          "-i",        sound,
          "-map",      "0:v:0",
          "-map",      "1:a:0",
          "-c:v",      "copy",
          "-c:a",      "aac",
          "-b:a",      "96k",
          "-movflags", "+faststart",
          "-f",        "mp4",
          "-y",        output};
}

}  // namespace

bool Mp4Encoder::open(const std::string& path, std::string& error) {
  if (!target_.open(path, error) || !video_only_.open(path + ".video", error) ||
      !sound_.open(path + ".sound", error)) {
    return false;
  }
  // Comes after the files are open, since the encoder is given the path of the video temporary.
  if (!encoder_.start(ffmpeg_, encoding_arguments(video_only_.temporary_path()),
                      /*input_pipe=*/true, error)) {
    return false;
  }
  return true;
}

// A failed write is not reported here: the encoder process remembers it and finish() gives the
// reason. yuv_ keeps the converted frame for extend().
void Mp4Encoder::add_frame(const platform::Frame& frame) {
  frame_to_doubled_yuv420(frame, yuv_);
  encoder_.write_input(yuv_);
}

// Holds the last picture: extend(3) writes it three more times, for three more refresh periods.
void Mp4Encoder::extend(std::uint64_t periods) {
  for (std::uint64_t i = 0; i < periods; ++i) {
    if (!encoder_.write_input(yuv_)) return;
  }
}

void Mp4Encoder::catch_up(platform::Cycles now) {
  renderer_.render_until(now, samples_);
  sample_bytes_.clear();
  for (const std::int16_t sample : samples_) {
    // Low byte first, as the muxer's s16le expects: -2 becomes FFFEh and is stored as FEh, FFh.
    const auto bits = static_cast<std::uint16_t>(sample);
    sample_bytes_.push_back(static_cast<std::uint8_t>(bits));
    sample_bytes_.push_back(static_cast<std::uint8_t>(bits >> 8));
  }
  samples_.clear();
  sound_.write(sample_bytes_);
}

bool Mp4Encoder::finish(platform::Cycles end, std::string& error) {
  catch_up(end);
  bool done = encoder_.finish(error);
  // The muxer opens the sound by its path, so samples still buffered in this process must reach
  // the file first.
  if (done && std::fflush(sound_.stream()) != 0) {
    error = fmt::format("{}: the sound could not be written", target_.path());
    done = false;
  }
  if (done) {
    FfmpegProcess muxer;
    done = muxer.start(ffmpeg_,
                       muxing_arguments(video_only_.temporary_path(), sound_.temporary_path(),
                                        target_.temporary_path()),
                       /*input_pipe=*/false, error) &&
           muxer.finish(error);
  }
  // Both intermediates are dropped on success and failure alike, but only after the muxer has
  // finished reading them.
  video_only_.abandon();
  sound_.abandon();
  if (!done) {
    error = fmt::format("{}: {}", target_.path(), error);
    target_.abandon();
    return false;
  }
  return target_.commit(error);
}

}  // namespace drops::host
