// SPDX-License-Identifier: MIT
#include "host/cli/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/cli/input_file_refusals.h"
#include "host/system/language.h"
#include "host/system/shared_place.h"
#include "host/terminal/shown_text.h"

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
  // The links of its last name are followed one at a time, never another user's in a
  // shared folder, and the file is then opened in the folder found, not through a link.
  std::string reason;
  int error = 0;
  const std::optional<system::PlacedPath> place = system::place_path(
      path, [](const std::string& text) { return shown_text(text); }, reason, error);
  if (!place) {
    // A part of its path that is a file or is missing: there is no such file.
    if (error == ENOENT || error == ENOTDIR) return {};
    if (error == ELOOP)
      return input_file_refused(tr("is a symbolic link that leads round in a loop"));
    if (error == 0) return input_file_refused(reason);
    return input_file_refused(tr_format("cannot be read: {}", error_text(error)));
  }
  if (!place->exists) {
    if (place->through_link) return input_file_refused(tr("is a symbolic link to nothing"));
    return {};
  }
  if (std::string kind = kind_refused(place->mode, rules.pipes_allowed); !kind.empty()) {
    return input_file_refused(kind);
  }
  if (S_ISREG(place->mode) && place->size > rules.most_bytes) {
    return input_file_refused(input_file_too_large(rules.most_bytes));
  }
  // A regular file opens without waiting; should it have become a FIFO since, it opens
  // without waiting too and is refused below.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (S_ISREG(place->mode) ? O_NONBLOCK : 0) |
                    (place->magic ? 0 : O_NOFOLLOW);
  int fd = -1;
  do {
    fd = ::openat(place->folder, place->name.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ELOOP) return input_file_refused(tr("changed while it was opened"));
  if (fd < 0) return input_file_refused(tr_format("cannot be read: {}", error_text(errno)));
  struct stat opened {};
  std::string kind = ::fstat(fd, &opened) != 0 ? tr_format("cannot be read: {}", error_text(errno))
                                               : kind_refused(opened.st_mode, rules.pipes_allowed);
  if (kind.empty()) kind = system::opened_file_refusal(fd, *place);
  if (kind.empty() && S_ISREG(opened.st_mode) &&
      static_cast<std::size_t>(opened.st_size) > rules.most_bytes) {
    kind = input_file_too_large(rules.most_bytes);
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
