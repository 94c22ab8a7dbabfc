// SPDX-License-Identifier: MIT
#include "host/system/local_time.h"

namespace drops::host::system {

std::tm local_time(std::time_t moment) {
  std::tm local{};
  localtime_s(&local, &moment);
  return local;
}

}  // namespace drops::host::system
