// Sleeping until a moment of std::chrono::steady_clock, cut short when a flag is set (by an
// end request: a signal handler, or on Windows the console's control thread).
#pragma once

#include <chrono>
#include <csignal>

namespace drops::host::system {

void sleep_until(std::chrono::steady_clock::time_point due, const volatile std::sig_atomic_t& stop);

}  // namespace drops::host::system
