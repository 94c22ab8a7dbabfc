// SPDX-License-Identifier: MIT
#include "host/mp4/mp4_writer.h"

#include <pthread.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include <fmt/format.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "host/terminal/shown_text.h"
#include "machine/display.h"
#include "machine/graphics_bios.h"

namespace drops::host {

namespace {

// The track's clock: 2821 ticks a second, 50 a frame (5642/100 frames a second).
constexpr AVRational kFramePeriod{100 / 2, static_cast<int>(machine::kRefreshHundredthsHz / 2)};
constexpr int kVideoTimescale = static_cast<int>(machine::kRefreshHundredthsHz / 2);
constexpr int kIoBufferBytes = 1 << 16;
constexpr std::int64_t kAudioBitsPerSecond = 96'000;

std::string av_message(int av_error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(av_error, text, sizeof text);
  return text;
}

// The AtomicFile's stream as libavformat's output.
int write_bytes(void* opaque, std::uint8_t* bytes, int count) {
  std::FILE* stream = static_cast<std::FILE*>(opaque);
  if (std::fwrite(bytes, 1, static_cast<std::size_t>(count), stream) !=
      static_cast<std::size_t>(count)) {
    return AVERROR(errno ? errno : EIO);
  }
  return count;
}

std::int64_t seek_bytes(void* opaque, std::int64_t offset, int whence) {
  std::FILE* stream = static_cast<std::FILE*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat info {};
    if (std::fflush(stream) != 0 || ::fstat(::fileno(stream), &info) != 0) return AVERROR(errno);
    return info.st_size;
  }
  whence &= ~AVSEEK_FORCE;
  if (::fseeko(stream, offset, whence) != 0) return AVERROR(errno);
  return ::ftello(stream);
}

bool is_seekable(std::FILE* stream) {
  struct stat info {};
  return ::fstat(::fileno(stream), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

Mp4Writer::Mp4Writer(std::uint32_t timer_clock_hz, int encoders, bool lossless, bool filtered_sound,
                     bool native_size)
    : pictures_(encoders, lossless, native_size),
      lossless_(lossless),
      native_size_(native_size),
      filtered_sound_(filtered_sound),
      renderer_(timer_clock_hz) {}

Mp4Writer::~Mp4Writer() {
  release();
}

void Mp4Writer::release() {
  avcodec_free_context(&audio_);
  av_frame_free(&sound_);
  av_packet_free(&packet_);
  if (format_) {
    format_->pb = nullptr;
    avformat_free_context(format_);
    format_ = nullptr;
  }
  if (io_) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
}

namespace {

#ifdef __GLIBC__
// libx264 writes some complaints ("malloc of size N failed") to the C library's stderr
// itself, past libavcodec's log, which is kept quiet. What they say the run says once, as
// its own internal error or failure: from the first recording on, stderr is a stream that
// passes everything to the standard error but the lines libx264 starts.
struct LineFilter {
  bool at_line_start = true;
  bool dropping = false;
  pthread_t writer{};  // the thread whose line is being dropped
};

ssize_t filtered_write(void* cookie, const char* bytes, std::size_t size) {
  auto& filter = *static_cast<LineFilter*>(cookie);
  const std::string_view text(bytes, size);
  if (size == 0) return 0;
  if (filter.at_line_start && text.starts_with("x264 [")) {
    filter.dropping = true;
    filter.writer = ::pthread_self();
  }
  const bool drop = filter.dropping && ::pthread_equal(filter.writer, ::pthread_self());
  if (drop && text.back() == '\n') filter.dropping = false;
  filter.at_line_start = text.back() == '\n';
  if (drop) return static_cast<ssize_t>(size);
  for (std::size_t done = 0; done < size;) {
    const ssize_t wrote = ::write(2, bytes + done, size - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    done += static_cast<std::size_t>(wrote);
  }
  return static_cast<ssize_t>(size);
}

void filter_library_lines() {
  static LineFilter filter;
  static bool installed = false;
  if (installed) return;
  std::FILE* filtered =
      ::fopencookie(&filter, "w", cookie_io_functions_t{nullptr, filtered_write, nullptr, nullptr});
  if (!filtered) return;
  std::setvbuf(filtered, nullptr, _IONBF, 0);
  std::fflush(stderr);
  stderr = filtered;
  installed = true;
}
#else
// Windows' C library has no stream of the program's own making to put in stderr's place:
// libx264's complaints go to the standard error as they are.
void filter_library_lines() {}
#endif

}  // namespace

void Mp4Writer::fail(const std::string& what, int av_error) {
  // Memory that runs out ends the run, as it does anywhere else.
  if (av_error == AVERROR(ENOMEM) || what == H264Segments::kOutOfMemory) throw std::bad_alloc();
  if (failure_.empty())
    failure_ = av_error ? fmt::format("{}: {}", what, av_message(av_error)) : what;
}

bool Mp4Writer::open_video(std::string& error) {
  // The track's parameters (the stream's headers among them) from an encoder with the
  // segments' settings.
  AVCodecContext* codec =
      open_h264_encoder(H264Segments::kSegmentFrames, lossless_, error, native_size_);
  if (!codec) return false;
  video_stream_ = avformat_new_stream(format_, nullptr);
  const bool made =
      video_stream_ && avcodec_parameters_from_context(video_stream_->codecpar, codec) >= 0;
  if (made) {
    video_stream_->time_base = AVRational{1, kVideoTimescale};
    video_stream_->avg_frame_rate = codec->framerate;
    video_stream_->r_frame_rate = codec->framerate;
  }
  avcodec_free_context(&codec);
  if (!made) error = "no video track";
  return made;
}

bool Mp4Writer::open_audio(std::string& error) {
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  if (!codec) {
    error = "this libavcodec has no AAC encoder";
    return false;
  }
  audio_ = avcodec_alloc_context3(codec);
  if (!audio_) throw std::bad_alloc();
  audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
  audio_->sample_rate = static_cast<int>(session::kSampleRateHz);
  av_channel_layout_default(&audio_->ch_layout, 1);
  audio_->bit_rate = kAudioBitsPerSecond;
  audio_->time_base = AVRational{1, audio_->sample_rate};
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  errno = 0;
  const int opened = avcodec_open2(audio_, codec, nullptr);
  if (opened < 0 && out_of_memory(opened, errno)) throw std::bad_alloc();
  if (opened < 0) {
    error = "the AAC encoder did not start: " + av_message(opened);
    return false;
  }
  audio_stream_ = avformat_new_stream(format_, nullptr);
  if (!audio_stream_ || avcodec_parameters_from_context(audio_stream_->codecpar, audio_) < 0) {
    error = "no sound track";
    return false;
  }
  audio_stream_->time_base = audio_->time_base;

  sound_ = av_frame_alloc();
  if (!sound_) throw std::bad_alloc();
  sound_->format = audio_->sample_fmt;
  sound_->sample_rate = audio_->sample_rate;
  sound_->nb_samples = audio_->frame_size;
  if (av_channel_layout_copy(&sound_->ch_layout, &audio_->ch_layout) < 0 ||
      av_frame_get_buffer(sound_, 0) < 0) {
    throw std::bad_alloc();
  }
  return true;
}

bool Mp4Writer::open(const std::string& path, std::string& error) {
  // The libraries' own messages stay quiet: a failure is said once, by finish() or open().
  av_log_set_level(AV_LOG_QUIET);
  filter_library_lines();
#ifdef __linux__
  // The encoders' large buffers in small pages: huge ones would each hold more memory
  // than the buffer uses (about 8 MB an encoder).
  ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
#endif
  if (!file_.open(path, error)) return false;
  const bool seekable = is_seekable(file_.stream());
  bool ready = avformat_alloc_output_context2(&format_, nullptr, "mp4", nullptr) >= 0;
  if (!ready) throw std::bad_alloc();
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  io_ = buffer ? avio_alloc_context(buffer, kIoBufferBytes, 1, file_.stream(), nullptr, write_bytes,
                                    seekable ? seek_bytes : nullptr)
               : nullptr;
  if (!io_) {
    av_free(buffer);
    throw std::bad_alloc();
  }
  std::string why;
  if (ready) {
    io_->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    packet_ = av_packet_alloc();
    if (!packet_) throw std::bad_alloc();
    ready = open_video(why) && open_audio(why);
  }
  if (ready) {
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "video_track_timescale", kVideoTimescale, 0);
    // The sound waits in the muxer for the pictures, which come a segment at a time.
    av_dict_set_int(&options, "max_interleave_delta", 0, 0);
    if (!seekable)
      av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    const int written = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (written < 0) {
      why = "the MP4 header could not be written: " + av_message(written);
      ready = false;
    }
  }
  if (!ready) {
    error = fmt::format("{}: {}", shown_text(path), why);
    release();
    file_.abandon();
    return false;
  }
  return true;
}

void Mp4Writer::encode_sound(AVFrame* frame) {
  if (!failure_.empty()) return;
  int result = avcodec_send_frame(audio_, frame);
  if (result < 0) return fail("the sound encoder failed", result);
  for (;;) {
    result = avcodec_receive_packet(audio_, packet_);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
    if (result < 0) return fail("the sound encoder failed", result);
    av_packet_rescale_ts(packet_, audio_->time_base, audio_stream_->time_base);
    packet_->stream_index = audio_stream_->index;
    result = av_interleaved_write_frame(format_, packet_);
    if (result < 0) return fail("the file could not be written", result);
  }
}

void Mp4Writer::write_pictures(std::vector<AVPacket*> packets) {
  for (AVPacket* packet : packets) {
    if (failure_.empty()) {
      packet->duration = 1;  // one frame period
      av_packet_rescale_ts(packet, kFramePeriod, video_stream_->time_base);
      packet->stream_index = video_stream_->index;
      const int result = av_interleaved_write_frame(format_, packet);
      if (result < 0) fail("the file could not be written", result);
    }
    av_packet_free(&packet);
  }
}

void Mp4Writer::add_frame(const machine::Frame& frame) {
  if (!failure_.empty() || !format_) return;
  pictures_.add(frame, 1);
  write_pictures(pictures_.take_done(false));
  if (pictures_.frames() % H264Segments::kSegmentFrames == 0) {
    const std::string encoder_failure = pictures_.failure();
    if (!encoder_failure.empty()) fail(encoder_failure, 0);
  }
}

void Mp4Writer::extend(std::uint64_t periods) {
  if (!failure_.empty() || !format_) return;
  pictures_.extend(periods);
  write_pictures(pictures_.take_done(false));
}

void Mp4Writer::send_samples(bool last) {
  const auto frame_size = static_cast<std::size_t>(audio_->frame_size);
  std::size_t used = 0;
  while (failure_.empty() &&
         (samples_.size() - used >= frame_size || (last && used < samples_.size()))) {
    const int writable = av_frame_make_writable(sound_);
    if (writable < 0) return fail("no memory for sound", writable);
    const std::size_t count = std::min(frame_size, samples_.size() - used);
    auto* out = reinterpret_cast<float*>(sound_->data[0]);
    for (std::size_t i = 0; i < count; ++i)
      out[i] = static_cast<float>(samples_[used + i]) / 32768.0f;
    sound_->nb_samples = static_cast<int>(count);
    sound_->pts = samples_sent_;
    samples_sent_ += static_cast<std::int64_t>(count);
    used += count;
    encode_sound(sound_);
  }
  samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(used));
}

void Mp4Writer::catch_up(machine::Cycles now) {
  if (!failure_.empty()) return;
  const std::size_t before = samples_.size();
  renderer_.render_until(now, samples_);
  if (filtered_sound_) filter_.filter(std::span(samples_).subspan(before));
  send_samples(false);
}

void Mp4Writer::complete(machine::Cycles end) {
  if (completed_) return;
  completed_ = true;
  if (!format_) {
    fail("not open", 0);
    return;
  }
  catch_up(end);
  send_samples(true);
  encode_sound(nullptr);
  write_pictures(pictures_.finish());
  const std::string encoder_failure = pictures_.failure();
  if (!encoder_failure.empty()) fail(encoder_failure, 0);
  if (failure_.empty()) {
    const int written = av_write_trailer(format_);
    if (written < 0) fail("the file could not be written", written);
  }
  if (failure_.empty()) {
    avio_flush(io_);
    if (io_->error < 0) fail("the file could not be written", io_->error);
  }
  release();
}

bool Mp4Writer::finish(machine::Cycles end, std::string& error) {
  complete(end);
  return file_.commit_unless(failure_, error);
}

}  // namespace drops::host
