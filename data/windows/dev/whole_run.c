/* SPDX-License-Identifier: MIT */
/* The whole run of drops through libdrops: no key ever comes, standard output is
   redirected, and the trace of the run's events is written to the file given. Prints how
   many display refreshes the run had, its virtual length and its exit code.

     whole_run TRACE_FILE

   Builds as C89 with MinGW-w64's gcc and with MSVC's cl (see README.txt). */
#include <stdio.h>

#include "drops/drops.h"

int main(int argc, char** argv) {
  drops_config config;
  drops_run* run;
  FILE* trace;
  int status;

  if (argc != 2) {
    fprintf(stderr, "usage: whole_run TRACE_FILE\n");
    return 2;
  }
  trace = fopen(argv[1], "wb"); /* binary: the trace's lines end in LF alone */
  if (!trace) {
    fprintf(stderr, "whole_run: cannot write %s\n", argv[1]);
    return 1;
  }

  config.size = sizeof config; /* the fields this program knows of */
  if (drops_config_default(&config) != DROPS_OK) {
    fprintf(stderr, "whole_run: libdrops refused the size of drops_config\n");
    return 1;
  }
  config.keys_closed = 1;       /* no key will come: a key wait ends the run */
  config.stdout_is_console = 0; /* the report does not wait for a key */
  config.trace = 1;
  run = drops_run_create(&config);
  if (!run) {
    fprintf(stderr, "whole_run: the configuration was refused\n");
    return 1;
  }

  /* A second of virtual time at a time, as fast as the machine goes; a front end that
     shows the run would draw drops_run_frame_rgba and play drops_run_take_samples here. */
  do {
    size_t length = 0;
    const char* lines;
    status = drops_run_advance(run, drops_run_time_us(run) + 1e6);
    lines = drops_run_take_trace(run, &length);
    if (length > 0 && fwrite(lines, 1, length, trace) != length) {
      fprintf(stderr, "whole_run: cannot write %s\n", argv[1]);
      return 1;
    }
  } while (status == DROPS_RUN_SUSPENDED);

  printf("%lu refreshes, %.3f s of virtual time, exit code %d\n",
         (unsigned long)drops_run_frame_number(run), drops_run_time_us(run) / 1e6,
         drops_run_exit_code(run));
  drops_run_destroy(run);
  if (fclose(trace) != 0) {
    fprintf(stderr, "whole_run: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
