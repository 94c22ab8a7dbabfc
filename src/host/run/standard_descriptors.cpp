// SPDX-License-Identifier: MIT
#include "host/run/standard_descriptors.h"

#include "host/system/streams.h"

namespace drops::host {

void open_closed_standard_descriptors() {
  system::open_closed_standard_streams();
}

}  // namespace drops::host
