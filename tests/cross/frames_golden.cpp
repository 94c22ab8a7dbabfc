// SPDX-License-Identifier: MIT
// Writes the text of the frame golden (tests/expected/full_run.frames.txt) for the core it
// is built with: every refresh of the whole run, the beeper's changes and what the run
// left behind (tests/full_run_frames.h). The cross checks build it with other compilers
// and for other machines, where zlib may be missing: its CRC-32 and Adler-32 are its own,
// the same functions as zlib's.
//
//   drops_frames_golden OUT_FILE
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "full_run_frames.h"

namespace {

// CRC-32 (reflected, polynomial EDB88320h) sliced by eight bytes at a time.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

CrcTables make_crc_tables() {
  CrcTables tables{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    tables[0][byte] = crc;
  }
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    for (std::size_t slice = 1; slice < 8; ++slice) {
      const std::uint32_t previous = tables[slice - 1][byte];
      tables[slice][byte] = (previous >> 8) ^ tables[0][previous & 0xFF];
    }
  }
  return tables;
}

const CrcTables kCrcTables = make_crc_tables();

std::uint32_t crc32_update(std::uint32_t value, const void* data, std::size_t bytes) {
  const auto* at = static_cast<const unsigned char*>(data);
  const auto& t = kCrcTables;
  std::uint32_t crc = ~value;
  for (; bytes >= 8; bytes -= 8, at += 8) {
    const std::uint32_t low = crc ^ (std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 |
                                     std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][at[4]] ^ t[2][at[5]] ^ t[1][at[6]] ^ t[0][at[7]];
  }
  for (; bytes > 0; --bytes, ++at) crc = (crc >> 8) ^ t[0][(crc ^ *at) & 0xFF];
  return ~crc;
}

std::uint32_t adler32_update(std::uint32_t value, const void* data, std::size_t bytes) {
  constexpr std::uint32_t kBase = 65521;
  constexpr std::size_t kBlock = 5552;  // the most bytes before the sums can overflow
  const auto* at = static_cast<const unsigned char*>(data);
  std::uint32_t a = value & 0xFFFF, b = value >> 16;
  while (bytes > 0) {
    const std::size_t block = bytes < kBlock ? bytes : kBlock;
    for (std::size_t i = 0; i < block; ++i) {
      a += at[i];
      b += a;
    }
    a %= kBase;
    b %= kBase;
    at += block;
    bytes -= block;
  }
  return b << 16 | a;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_FILE\n", argv[0]);
    return 2;
  }
  const drops::testing::FullRunChecksums checksums{{crc32_update, 0}, {adler32_update, 1}};
  const drops::testing::WholeRun run = drops::testing::run_whole(/*composes=*/true, checksums);
  const std::string text = run.screen + run.end_line;
  std::FILE* out = std::fopen(argv[1], "wb");  // binary: the same line ends everywhere
  if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
