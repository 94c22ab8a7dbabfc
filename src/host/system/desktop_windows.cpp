// SPDX-License-Identifier: MIT
#include "host/system/desktop.h"

#include <windows.h>

namespace drops::host::system {

bool interactive_desktop() {
  // A service's window station is invisible: nothing it opens is seen.
  const HWINSTA station = GetProcessWindowStation();
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  if (!station || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed)) {
    return false;
  }
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace drops::host::system
