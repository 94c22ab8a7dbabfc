// SPDX-License-Identifier: MIT
#include "host/system/local_time.h"

namespace drops::host::system {

std::tm local_time(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  return local;
}

}  // namespace drops::host::system
