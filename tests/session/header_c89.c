/* SPDX-License-Identifier: MIT */
/* drops.h as a C89 compiler (such as MSVC's cl) reads it: compiled with -std=c89
   -pedantic-errors, and for the MSVC target where clang can. */
#include "drops/drops.h"

int main(void) {
  drops_config config;
  config.size = sizeof config;
  if (drops_config_default(&config) != DROPS_OK) return 1;
  return DROPS_CONFIG_SIZE_FIRST <= sizeof config ? 0 : 1;
}
