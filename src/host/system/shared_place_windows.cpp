// SPDX-License-Identifier: MIT
// Windows has no sticky folders, and its files name no user who planted them: the rule's
// decision alone (in the header) is built, for its tests.
#include "host/system/shared_place.h"
