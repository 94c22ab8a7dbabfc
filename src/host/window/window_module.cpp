// SPDX-License-Identifier: MIT
#include "host/window/window_module.h"

#include "host/window/window.h"

extern "C" drops::host::RunHost* drops_open_window(const drops::host::Options& options,
                                                   std::string& error) {
  return drops::host::WindowHost::open(options, error).release();
}
