// GIF delays are whole centiseconds, and a frame period (1/56.42 s) is not. Each image's
// delay is its end time rounded to the centisecond minus the delays already given, so no
// rounding error builds up: the delays always add up to the recording's length, rounded.
#pragma once

#include <cstdint>

namespace drops::host {

class GifDelays {
 public:
  // The delay, in centiseconds, of the next image, shown for `periods` frame periods.
  std::uint64_t next(std::uint64_t periods);

  std::uint64_t periods_done() const { return periods_; }
  std::uint64_t centiseconds_given() const { return given_; }

  // The time at which frame period `period` starts, rounded to the centisecond.
  static std::uint64_t rounded_centiseconds(std::uint64_t period);

 private:
  std::uint64_t periods_ = 0;
  std::uint64_t given_ = 0;  // centiseconds
};

}  // namespace drops::host
