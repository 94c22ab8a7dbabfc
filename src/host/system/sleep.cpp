#include "host/system/sleep.h"

#include <time.h>

#include <cerrno>

namespace drops::host::system {

void sleep_until(std::chrono::steady_clock::time_point due,
                 const volatile std::sig_atomic_t& stop) {
  // steady_clock is CLOCK_MONOTONIC on Linux; an absolute sleep on it survives signals
  // other than ours without drifting, and our own end it.
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch());
  timespec until{};
  until.tv_sec = static_cast<time_t>(since_epoch.count() / 1'000'000'000);
  until.tv_nsec = static_cast<long>(since_epoch.count() % 1'000'000'000);
  while (!stop) {
    const int result = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    if (result != EINTR) break;
  }
}

}  // namespace drops::host::system
