// SPDX-License-Identifier: MIT
#include "host/system/streams.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace drops::host::system {

StreamKind stream_kind(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return StreamKind::kClosed;
  if (::isatty(fd) == 1) return StreamKind::kTerminal;
  if (S_ISREG(status.st_mode)) return StreamKind::kFile;
  if (S_ISFIFO(status.st_mode)) return StreamKind::kPipe;
  if (S_ISCHR(status.st_mode)) return StreamKind::kDevice;
  if (S_ISDIR(status.st_mode)) return StreamKind::kFolder;
  return StreamKind::kOther;
}

int terminal_columns(int fd) {
  winsize size{};
  return ::ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

bool terminal_takes_escapes(int fd) {
  return is_terminal(fd);
}

void open_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() gives the lowest free descriptor, which is this one.
    const int opened = ::open(kNullDevice, fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

int write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
    } else if (count < 0 && errno != EINTR) {
      return errno;
    } else if (count == 0) {
      return EIO;
    }
  }
  return 0;
}

int write_text(int fd, std::string_view utf8, RedirectedText /*redirected*/) {
  return write_all(fd, utf8);
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace drops::host::system
