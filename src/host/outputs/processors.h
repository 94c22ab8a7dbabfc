// SPDX-License-Identifier: MIT
// How many processors this process may keep busy at once: those its affinity mask lets it
// run on (taskset), no more than its cgroup's CPU quota allows (a container's --cpus).
#pragma once

#include <optional>
#include <string_view>

namespace drops::host {

// At least 1.
int processors_available();

// The processors a cgroup v2 cpu.max file's text ("QUOTA PERIOD", or "max PERIOD" for no
// limit) allows, rounded up; nothing for no limit or text it cannot read.
std::optional<int> processors_of_cpu_max(std::string_view text);

}  // namespace drops::host
