// SPDX-License-Identifier: MIT
#include "host/outputs/wav_writer.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "host/system/language.h"
#include "host/terminal/shown_text.h"

namespace drops::host {

namespace {

constexpr std::uint32_t kHeaderBytes = 44;
constexpr std::uint64_t kMostDataBytes = 0xFFFF'FFFFull - kHeaderBytes + 8;

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put_u16(out, static_cast<std::uint16_t>(value));
  put_u16(out, static_cast<std::uint16_t>(value >> 16));
}
void put_tag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
  out.insert(out.end(), tag, tag + 4);
}

}  // namespace

bool WavWriter::open(const std::string& path, std::uint32_t sample_rate_hz, std::string& error) {
  if (!file_.open(path, error)) return false;
  sample_rate_hz_ = sample_rate_hz;
  samples_ = 0;
  full_ = false;
  write_header();
  return true;
}

void WavWriter::write_header() {
  // A stream cannot be gone back over: its sizes say "as long as can be", as streamed
  // WAV files do.
  const auto data_bytes =
      static_cast<std::uint32_t>(file_.streams() ? kMostDataBytes : samples_ * 2);
  std::vector<std::uint8_t> header;
  put_tag(header, "RIFF");
  put_u32(header, kHeaderBytes - 8 + data_bytes);
  put_tag(header, "WAVE");
  put_tag(header, "fmt ");
  put_u32(header, 16);  // the format chunk's size
  put_u16(header, 1);   // PCM
  put_u16(header, 1);   // mono
  put_u32(header, sample_rate_hz_);
  put_u32(header, sample_rate_hz_ * 2);  // bytes per second
  put_u16(header, 2);                    // bytes per sample frame
  put_u16(header, 16);                   // bits per sample
  put_tag(header, "data");
  put_u32(header, data_bytes);
  file_.write(header);
}

void WavWriter::append(std::span<const std::int16_t> samples) {
  if (full_ || samples.empty()) return;
  const std::uint64_t room = kMostDataBytes / 2 - samples_;
  if (samples.size() > room) {
    samples = samples.first(room);
    full_ = true;
  }
  if constexpr (std::endian::native == std::endian::little) {
    // The samples' bytes are already the file's: little-endian 16-bit.
    file_.write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(samples.data()),
                                              samples.size() * 2));
  } else {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    for (const std::int16_t sample : samples) put_u16(bytes, static_cast<std::uint16_t>(sample));
    file_.write(bytes);
  }
  samples_ += samples.size();
}

bool WavWriter::finish(std::string& error) {
  if (file_.is_open() && !file_.streams()) {
    if (std::fseek(file_.stream(), 0, SEEK_SET) != 0) {
      // A write that failed before says why (a full disk), not the seek it spoiled.
      const int failure = file_.failure() ? file_.failure() : errno;
      error = fmt::format("{}: {}", shown_text(file_.path()), error_text(failure));
      file_.abandon();
      return false;
    }
    write_header();
  }
  return file_.commit(error);
}

}  // namespace drops::host
