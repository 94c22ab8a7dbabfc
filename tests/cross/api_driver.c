/* SPDX-License-Identifier: MIT */
/* The whole run through the C API alone, as any front end drives it: the keyboard's
   script used up at once (no key ever comes), standard output redirected, the trace on.
   Advances the run 100 ms of virtual time at a time and writes the trace to TRACE_FILE;
   prints a summary of what the stops showed and the beeper played:

     stops N                 how many stops the run made before it ended
     pictures N HASH         the stops whose picture changed, with their frames' hash
     samples N HASH          every beeper sample, and their hash
     exit N                  the program's exit code

   The cross checks (scripts/cross-check) build it with other compilers and for other
   machines and compare its summary with the native build's. */
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "drops/drops.h"

/* FNV-1a (32 bits) over little-endian 32-bit words: quick enough for a thousand frames
   under an emulator or in JavaScript (tests/cross/wasm_driver.js hashes the same way). */
static uint32_t hash_word(uint32_t hash, uint32_t word) {
  return (hash ^ word) * 16777619u;
}

static uint32_t hash_words(uint32_t hash, const unsigned char* at, size_t words) {
  for (size_t i = 0; i < words; ++i, at += 4) {
    hash = hash_word(hash, (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 |
                               (uint32_t)at[3] << 24);
  }
  return hash;
}

static const uint32_t kHashStart = 2166136261u;

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s TRACE_FILE\n", argv[0]);
    return 2;
  }
  FILE* trace_file = fopen(argv[1], "wb"); /* binary: the same line ends everywhere */
  if (!trace_file) {
    fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }

  drops_config config;
  config.size = sizeof config;
  drops_config_default(&config);
  config.keys_closed = 1;
  config.stdout_is_console = 0;
  config.trace = 1;
  drops_run* run = drops_run_create(&config);
  if (!run) {
    fprintf(stderr, "%s: the default configuration was refused\n", argv[0]);
    return 1;
  }

  uint64_t stops = 0, pictures = 0, samples = 0;
  uint32_t picture_hash = kHashStart, sample_hash = kHashStart;
  uint32_t last_changes = 0;
  int going = 1;
  while (going) {
    going = drops_run_advance(run, drops_run_time_us(run) + 100e3) == DROPS_RUN_SUSPENDED;
    if (going) ++stops;
    const uint32_t changes = drops_run_picture_changes(run);
    if (changes != last_changes) {
      const uint32_t number = drops_run_frame_number(run);
      last_changes = changes;
      ++pictures;
      picture_hash = hash_word(picture_hash, number);
      picture_hash = hash_words(picture_hash, drops_run_frame_rgba(run),
                                (size_t)DROPS_FRAME_WIDTH * DROPS_FRAME_HEIGHT);
    }
    size_t count = 0;
    const int16_t* taken = drops_run_take_samples(run, &count);
    for (size_t i = 0; i < count; ++i) {
      sample_hash = hash_word(sample_hash, (uint16_t)taken[i]);
    }
    samples += count;
    size_t length = 0;
    const char* lines = drops_run_take_trace(run, &length);
    if (length > 0 && fwrite(lines, 1, length, trace_file) != length) {
      fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
      return 1;
    }
  }
  const int exit_code = drops_run_exit_code(run);
  drops_run_destroy(run);
  if (fclose(trace_file) != 0) {
    fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  printf("stops %" PRIu64 "\n", stops);
  printf("pictures %" PRIu64 " %08" PRIx32 "\n", pictures, picture_hash);
  printf("samples %" PRIu64 " %08" PRIx32 "\n", samples, sample_hash);
  printf("exit %d\n", exit_code);
  return 0;
}
