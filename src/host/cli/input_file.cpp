// SPDX-License-Identifier: MIT
#include "host/cli/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/cli/input_file_refusals.h"
#include "host/system/language.h"

namespace drops::host {

namespace {

// What a file that cannot be read from is, or empty when it can be.
std::string kind_refused(mode_t mode, bool pipes_allowed) {
  if (S_ISREG(mode)) return {};
  if (S_ISFIFO(mode))
    return pipes_allowed ? std::string() : tr("is a named pipe (FIFO), not a file");
  if (S_ISDIR(mode)) return tr("is a folder, not a file");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return tr("is a device, not a file");
  if (S_ISSOCK(mode)) return tr("is a socket, not a file");
  return tr("is not a regular file");
}

}  // namespace

InputFileRead read_input_file(const std::string& path, const InputFileRules& rules) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    struct stat link {};
    if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return input_file_refused(tr("is a symbolic link to nothing"));
    }
    // A missing file, or a part of its path that is a file: there is no such file.
    if (error == ENOENT || error == ENOTDIR) return {};
    if (error == ELOOP)
      return input_file_refused(tr("is a symbolic link that leads round in a loop"));
    return input_file_refused(tr_format("cannot be read: {}", error_text(error)));
  }
  if (std::string kind = kind_refused(info.st_mode, rules.pipes_allowed); !kind.empty()) {
    return input_file_refused(kind);
  }
  if (S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) > rules.most_bytes) {
    return input_file_refused(input_file_too_large(rules.most_bytes));
  }
  // A regular file opens without waiting; should it have become a FIFO since, it opens
  // without waiting too and is refused below.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (S_ISREG(info.st_mode) ? O_NONBLOCK : 0);
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return input_file_refused(tr_format("cannot be read: {}", error_text(errno)));
  struct stat opened {};
  std::string kind = ::fstat(fd, &opened) != 0 ? tr_format("cannot be read: {}", error_text(errno))
                                               : kind_refused(opened.st_mode, rules.pipes_allowed);
  if (kind.empty() && S_ISFIFO(opened.st_mode) != S_ISFIFO(info.st_mode)) {
    kind = tr("changed while it was opened");
  }
  InputFileRead read{InputFileRead::Outcome::kRead, {}, {}};
  char buffer[65536];
  while (kind.empty()) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      kind = tr_format("cannot be read: {}", error_text(errno));
    } else if (got == 0) {
      break;
    } else if (read.text.size() + static_cast<std::size_t>(got) > rules.most_bytes) {
      kind = input_file_too_large(rules.most_bytes);
    } else {
      read.text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  if (!kind.empty()) return input_file_refused(kind);
  return read;
}

}  // namespace drops::host
