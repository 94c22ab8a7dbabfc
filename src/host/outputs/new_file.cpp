// SPDX-License-Identifier: MIT
#include "host/outputs/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/outputs/output_messages.h"

namespace drops::host {

namespace {

// How many numbers are tried before the folder is taken to be full of such names.
constexpr int kMostNumbers = 1000;

}  // namespace

NewFiles take_new_files(const std::string& base, const std::vector<std::string>& extensions) {
  NewFiles taken;
  for (int number = 1; number <= kMostNumbers; ++number) {
    const std::string stem = number == 1 ? base : base + "-" + std::to_string(number);
    taken.paths.clear();
    int failure = 0;
    for (const std::string& extension : extensions) {
      const std::string path = stem + extension;
      const int fd = ::open(
          path.c_str(),
          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
      if (fd < 0) {
        failure = errno;
        break;
      }
      ::close(fd);
      taken.paths.push_back(path);
    }
    if (failure == 0) return taken;
    for (const std::string& path : taken.paths) give_back_new_file(path);
    taken.paths.clear();
    if (failure != EEXIST) {
      taken.error = output_error(stem + extensions.front(), failure);
      return taken;
    }
  }
  taken.error = shown_output_path(base) + ": every numbered name is taken";
  return taken;
}

void give_back_new_file(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0 &&
      info.st_uid == ::geteuid()) {
    ::unlink(path.c_str());
  }
}

}  // namespace drops::host
