// SPDX-License-Identifier: MIT
#include "host/system/desktop.h"

namespace drops::host::system {

bool interactive_desktop() {
  return false;
}

}  // namespace drops::host::system
