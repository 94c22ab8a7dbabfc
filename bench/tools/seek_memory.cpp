// SPDX-License-Identifier: MIT
/* The resident memory of a caller that seeks again and again and never takes the sound:
   400 loops of a seek to 1 s and an advance to 700 s through the C API. Prints the
   resident set before the first loop, after the first, and after every 50th and the last,
   in kB, one "loop N KB" line each; bench/run holds the last against its goal. */
#include <drops/drops.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static long resident_kb(void) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  char line[256];
  long kb = -1;
  if (!status) return -1;
  while (fgets(line, sizeof line, status))
    if (strncmp(line, "VmRSS:", 6) == 0) sscanf(line + 6, "%ld", &kb);
  fclose(status);
  return kb;
}

int main(int argc, char** argv) {
  int loops = argc > 1 ? std::atoi(argv[1]) : 400;
  drops_config config;
  config.size = sizeof config;
  drops_config_default(&config);
  drops_run* run = drops_run_create(&config);
  if (!run) {
    fputs("seek_memory: the run could not be made\n", stderr);
    return 1;
  }
  printf("start %ld\n", resident_kb());
  for (int loop = 1; loop <= loops; ++loop) {
    drops_run_seek_to(run, 1e6);
    while (drops_run_advance(run, 700e6) == DROPS_RUN_SUSPENDED && drops_run_time_us(run) < 700e6) {
    }
    if (loop == 1 || loop % 50 == 0 || loop == loops) printf("loop %d %ld\n", loop, resident_kb());
  }
  drops_run_destroy(run);
  return 0;
}
