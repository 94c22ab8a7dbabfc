// SPDX-License-Identifier: MIT
// A Unix-domain socket bound at a path, for tests of what cannot be an output file.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace drops::host::testing {

// The listening socket's descriptor, with a socket file at `path` from now on; -1 when the
// socket cannot be bound there.
inline int bind_unix_socket(const std::string& path) {
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    return listener;
  if (listener >= 0) ::close(listener);
  return -1;
}

}  // namespace drops::host::testing
