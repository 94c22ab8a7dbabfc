// SPDX-License-Identifier: MIT
#include "host/outputs/processors.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace drops::host {

namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Where the cgroup v2 hierarchy is mounted, or "".
std::string cgroup2_mount() {
  std::ifstream mounts("/proc/self/mounts");
  for (std::string device, folder, type, rest; mounts >> device >> folder >> type;) {
    std::getline(mounts, rest);
    if (type == "cgroup2") return folder;
  }
  return {};
}

// The least quota of this process's cgroup and the ones above it, in processors.
std::optional<int> cgroup_processors() {
  const std::string mount = cgroup2_mount();
  if (mount.empty()) return std::nullopt;
  // The line "0::/path" names the process's cgroup v2.
  std::istringstream lines(read_text("/proc/self/cgroup"));
  std::string own;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("0::", 0) == 0) own = line.substr(3);
  }
  if (own.empty()) return std::nullopt;
  std::optional<int> least;
  const std::filesystem::path root(mount);
  for (std::filesystem::path group = root / std::filesystem::path(own).relative_path();;
       group = group.parent_path()) {
    if (const std::optional<int> limit = processors_of_cpu_max(read_text(group / "cpu.max"))) {
      least = least ? std::min(*least, *limit) : *limit;
    }
    if (group == root || group.parent_path() == group) break;
  }
  return least;
}

}  // namespace

std::optional<int> processors_of_cpu_max(std::string_view text) {
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos || text.substr(0, space) == "max") return std::nullopt;
  long long quota = 0, period = 0;
  const char* end = text.data() + text.size();
  const auto [quota_end, quota_error] = std::from_chars(text.data(), text.data() + space, quota);
  const auto [period_end, period_error] = std::from_chars(text.data() + space + 1, end, period);
  if (quota_error != std::errc{} || period_error != std::errc{} || quota <= 0 || period <= 0) {
    return std::nullopt;
  }
  return static_cast<int>(std::max<long long>(1, (quota + period - 1) / period));
}

int processors_available() {
  int processors = static_cast<int>(std::thread::hardware_concurrency());
#ifdef __linux__
  // The processors this process may run on (taskset, a container's cpuset).
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) processors = CPU_COUNT(&allowed);
#endif
  if (const std::optional<int> quota = cgroup_processors()) {
    processors = std::min(processors, *quota);
  }
  return std::max(processors, 1);
}

}  // namespace drops::host
