/* SPDX-License-Identifier: MIT */
/* Starts a command RUNS times, one after another, and prints the median wall time of one
   start to its end in microseconds: the same measure for drops and for the floor it is set
   against, with nothing of an interpreter's own spawning in it.

       spawn_timer RUNS COMMAND [ARGUMENT...]

   The command's standard output and error are thrown away, as a terminal that is not
   looked at would show them; its standard input is the timer's. */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: spawn_timer RUNS COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const int runs = atoi(argv[1]);
  if (runs < 1) return 2;
  double* times = malloc(sizeof *times * (size_t)runs);
  if (!times) return 1;
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&quiet, 1, 2);
  for (int i = 0; i < runs; ++i) {
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child;
    int status;
    if (posix_spawn(&child, argv[2], &quiet, NULL, argv + 2, environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "spawn_timer: %s failed\n", argv[2]);
      return 1;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    times[i] = (end.tv_sec - start.tv_sec) * 1e6 + (end.tv_nsec - start.tv_nsec) / 1e3;
  }
  qsort(times, (size_t)runs, sizeof *times, by_value);
  printf("%.1f\n", runs % 2 ? times[runs / 2] : (times[runs / 2 - 1] + times[runs / 2]) / 2);
  free(times);
  return 0;
}
