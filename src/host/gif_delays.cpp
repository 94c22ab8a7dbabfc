#include "host/gif_delays.h"

#include "platform/display.h"

namespace drops::host {

std::uint64_t GifDelays::rounded_centiseconds(std::uint64_t period) {
  // period / (R / 100) seconds = period x 10000 / R centiseconds, R = 5642; halves round up.
  constexpr unsigned __int128 kRate = platform::kRefreshHundredthsHz;
  const unsigned __int128 twice = static_cast<unsigned __int128>(period) * 20'000;
  return static_cast<std::uint64_t>((twice + kRate) / (2 * kRate));
}

std::uint64_t GifDelays::next(std::uint64_t periods) {
  periods_ += periods;
  const std::uint64_t end = rounded_centiseconds(periods_);
  const std::uint64_t delay = end - given_;
  given_ = end;
  return delay;
}

}  // namespace drops::host
