// SPDX-License-Identifier: MIT
// The WAV header, byte by byte: what a finished file says and what a stream (a pipe that
// cannot be gone back over) says.
#include "host/outputs/wav_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/scratch_folder.h"

namespace drops::host {
namespace {

using testing::contents;
using testing::ScratchFolder;

// One field of the 44-byte header: its place, its width (0 for a four-letter tag) and the
// little-endian number or tag it holds.
struct Field {
  const char* name;
  std::size_t at;
  std::size_t width;
  std::uint32_t value;
  const char* tag = nullptr;
};

std::vector<Field> header_fields(std::uint32_t rate, std::uint32_t data_bytes) {
  return {
      {"RIFF", 0, 4, 0, "RIFF"},        {"RIFF size", 4, 4, 36 + data_bytes},
      {"WAVE", 8, 4, 0, "WAVE"},        {"fmt ", 12, 4, 0, "fmt "},
      {"fmt size", 16, 4, 16},          {"PCM", 20, 2, 1},
      {"channels", 22, 2, 1},           {"sample rate", 24, 4, rate},
      {"byte rate", 28, 4, rate * 2},   {"block align", 32, 2, 2},
      {"bits per sample", 34, 2, 16},   {"data", 36, 4, 0, "data"},
      {"data size", 40, 4, data_bytes},
  };
}

void expect_header(const std::string& bytes, std::uint32_t rate, std::uint32_t data_bytes) {
  ASSERT_GE(bytes.size(), 44u);
  std::size_t covered = 0;
  for (const Field& field : header_fields(rate, data_bytes)) {
    SCOPED_TRACE(field.name);
    ASSERT_EQ(field.at, covered);  // the table runs through every byte, in order
    covered += field.width;
    if (field.tag) {
      EXPECT_EQ(bytes.substr(field.at, 4), field.tag);
      continue;
    }
    std::uint32_t read = 0;
    for (std::size_t i = field.width; i-- > 0;) {
      read = read << 8 | static_cast<unsigned char>(bytes[field.at + i]);
    }
    EXPECT_EQ(read, field.value);
  }
  EXPECT_EQ(covered, 44u);
}

const std::vector<std::int16_t> kSamples = {0, 1, -1, 0x1234, -32768};

std::string samples_as_bytes() {
  std::string bytes;
  for (const std::int16_t sample : kSamples) {
    bytes.push_back(static_cast<char>(sample & 0xFF));
    bytes.push_back(static_cast<char>((sample >> 8) & 0xFF));
  }
  return bytes;
}

TEST(WavWriter, AFinishedFileHasEveryHeaderByteAndItsSamples) {
  ScratchFolder scratch;
  const std::string path = scratch.file("tone.wav");
  WavWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path, 44100, error)) << error;
  writer.append(kSamples);
  ASSERT_TRUE(writer.finish(error)) << error;
  const std::string bytes = contents(path);
  EXPECT_EQ(bytes.size(), 44 + kSamples.size() * 2);
  expect_header(bytes, 44100, static_cast<std::uint32_t>(kSamples.size() * 2));
  EXPECT_EQ(bytes.substr(44), samples_as_bytes());
}

TEST(WavWriter, AStreamSaysAsLongAsCanBeInEveryHeaderByte) {
  ScratchFolder scratch;
  const std::string fifo = scratch.file("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  WavWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(fifo, 48000, error)) << error;
  writer.append(kSamples);
  ASSERT_TRUE(writer.finish(error)) << error;
  std::string bytes;
  char buffer[256];
  for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
  ::close(reader);
  EXPECT_EQ(bytes.size(), 44 + kSamples.size() * 2);
  // The largest sizes that keep the RIFF size within 32 bits.
  expect_header(bytes, 48000, 0xFFFF'FFFFu - 36);
  EXPECT_EQ(bytes.substr(44), samples_as_bytes());
}

}  // namespace
}  // namespace drops::host
