#include "host/run/progress.h"

#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

namespace drops::host {

namespace {

constexpr const char* kToLineStart = "\r";
constexpr const char* kEraseToLineEnd = "\033[K";

}  // namespace

std::string ProgressLine::text(platform::Cycles now, std::uint64_t cycles, double wall_seconds) {
  const double virtual_seconds = static_cast<double>(now) / platform::kCyclesPerSecond;
  const std::string speed = wall_seconds > 0
                                ? fmt::format("{:.1f}x real time", virtual_seconds / wall_seconds)
                                : std::string("- real time");
  return fmt::format("drops: {:.1f} s virtual time, {} {}, {}", virtual_seconds, cycles,
                     cycles == 1 ? "cycle" : "cycles", speed);
}

void ProgressLine::write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
    } else if (!(count < 0 && errno == EINTR)) {
      return;  // a terminal that cannot take the line loses it; the run goes on
    }
  }
}

void ProgressLine::update(platform::Cycles now, WallClock::time_point wall) {
  if (written_ && wall - last_ < kInterval) return;
  written_ = true;
  last_ = wall;
  shown_ = true;
  const double wall_seconds = std::chrono::duration<double>(wall - start_).count();
  std::string line(kToLineStart);
  line.append(text(now, cycles_, wall_seconds)).append(kEraseToLineEnd);
  write(line);
}

void ProgressLine::clear() {
  if (!shown_) return;
  shown_ = false;
  written_ = false;  // back at the next update
  write(std::string(kToLineStart) + kEraseToLineEnd);
}

void ProgressLine::break_line() {
  clear();
  write("\n");
}

void ProgressLine::finish(platform::Cycles now, WallClock::time_point wall) {
  written_ = false;
  update(now, wall);
  write("\n");
  shown_ = false;
}

}  // namespace drops::host
