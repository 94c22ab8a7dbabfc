#include "host/system/sleep.h"

#include <algorithm>
#include <thread>

namespace drops::host::system {

namespace {

// An end request comes on another thread and interrupts no sleep: it is looked at this
// often.
constexpr std::chrono::milliseconds kSlice{10};

}  // namespace

void sleep_until(std::chrono::steady_clock::time_point due,
                 const volatile std::sig_atomic_t& stop) {
  for (;;) {
    if (stop) return;
    const auto now = std::chrono::steady_clock::now();
    if (now >= due) return;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(due - now, kSlice));
  }
}

}  // namespace drops::host::system
