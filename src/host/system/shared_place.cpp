// SPDX-License-Identifier: MIT
#include "host/system/shared_place.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace drops::host::system {

namespace {

// How many links one path may go through, as the kernel allows.
constexpr int kMostLinks = 40;

PlacedFile facts(const struct stat& file, const struct stat& folder) {
  return {.link = S_ISLNK(file.st_mode),
          .fifo = S_ISFIFO(file.st_mode),
          .owner = file.st_uid,
          .folder_sticky = (folder.st_mode & S_ISVTX) != 0,
          .folder_world_writable = (folder.st_mode & S_IWOTH) != 0,
          .folder_owner = folder.st_uid};
}

// The folder part and the last name of `path` ("." and the name for a bare name; "." as
// the name of a path that ends in a slash, which names a folder).
std::pair<std::string, std::string> split(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  std::string folder = path.substr(0, slash == 0 ? 1 : slash);
  std::string name(slash + 1 < path.size() ? std::string_view(path).substr(slash + 1) : ".");
  return {std::move(folder), std::move(name)};
}

std::string joined(const std::string& folder, const std::string& name) {
  if (folder == ".") return name;
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// The rule for the links written in `folder` (relative to `base`): each one met on the
// way, judged in the folder it sits in. "" when none is refused.
std::string refusal_on_the_way(int base, const std::string& folder,
                               std::string (*show)(const std::string&)) {
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string prefix = folder.substr(0, end);
    struct stat file {};
    if (!prefix.empty() && prefix != "/" &&
        ::fstatat(base, prefix.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(file.st_mode)) {
      const std::string parent = split(prefix).first;
      struct stat place {};
      if (::fstatat(base, parent.c_str(), &place, 0) == 0) {
        const std::string refusal = shared_place_refusal(facts(file, place), ::geteuid());
        if (!refusal.empty()) return show(prefix) + " " + refusal;
      }
    }
    if (end == std::string::npos) return {};
  }
}

bool on_proc(int folder) {
  struct statfs system {};
  return ::fstatfs(folder, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

void take_facts(PlacedPath& placed, const struct stat& file) {
  placed.exists = true;
  placed.mode = file.st_mode;
  placed.owner = file.st_uid;
  placed.device = file.st_dev;
  placed.inode = file.st_ino;
  placed.links = file.st_nlink;
  placed.size = static_cast<std::uint64_t>(file.st_size);
}

}  // namespace

PlacedPath::PlacedPath(PlacedPath&& other) noexcept {
  *this = std::move(other);
}

PlacedPath& PlacedPath::operator=(PlacedPath&& other) noexcept {
  if (this == &other) return *this;
  if (folder >= 0) ::close(folder);
  folder = std::exchange(other.folder, -1);
  folder_path = std::move(other.folder_path);
  name = std::move(other.name);
  exists = other.exists;
  mode = other.mode;
  owner = other.owner;
  device = other.device;
  inode = other.inode;
  links = other.links;
  size = other.size;
  folder_mode = other.folder_mode;
  folder_owner = other.folder_owner;
  folder_device = other.folder_device;
  folder_inode = other.folder_inode;
  through_link = other.through_link;
  magic = other.magic;
  return *this;
}

PlacedPath::~PlacedPath() {
  if (folder >= 0) ::close(folder);
}

std::string PlacedPath::path() const {
  return joined(folder_path, name);
}

std::optional<PlacedPath> place_path(const std::string& path,
                                     std::string (*show)(const std::string&), std::string& reason,
                                     int& error_number) {
  error_number = 0;
  auto failed = [&](int number) {
    error_number = number;
    reason = error_text(number);
    return std::nullopt;
  };
  std::string current = path;
  bool through_link = false;
  PlacedPath at;  // the folder of the link being followed, for a relative target
  for (int hops = 0; hops <= kMostLinks; ++hops) {
    auto [folder, name] = split(current);
    const int base = current.starts_with('/') || at.folder < 0 ? AT_FDCWD : at.folder;
    const std::string folder_path =
        base == AT_FDCWD ? folder
                         : (folder == "." ? at.folder_path : joined(at.folder_path, folder));
    if (std::string refusal = refusal_on_the_way(base, folder, show); !refusal.empty()) {
      error_number = 0;
      reason = tr_format("on its way, {}", refusal);
      return std::nullopt;
    }
    PlacedPath placed;
    placed.folder = ::openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat place {};
    if (placed.folder < 0 || ::fstat(placed.folder, &place) != 0) {
      error_number = errno;
      reason = error_number == ENOTDIR
                   ? tr_format("{} is not a folder", show(folder_path))
                   : tr_format("folder {}: {}", show(folder_path), error_text(error_number));
      return std::nullopt;
    }
    placed.folder_path = folder_path;
    placed.name = name;
    placed.folder_mode = place.st_mode;
    placed.folder_owner = place.st_uid;
    placed.folder_device = place.st_dev;
    placed.folder_inode = place.st_ino;
    placed.through_link = through_link;
    struct stat file {};
    if (::fstatat(placed.folder, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return placed;
      return failed(errno);
    }
    if (std::string refusal = shared_place_refusal(facts(file, place), ::geteuid());
        !refusal.empty()) {
      error_number = 0;
      reason = current == path ? refusal
                               : tr_format("where it leads, {} {}", show(placed.path()), refusal);
      return std::nullopt;
    }
    if (!S_ISLNK(file.st_mode)) {
      take_facts(placed, file);
      return placed;
    }
    through_link = true;
    if (on_proc(placed.folder)) {
      // A link to an open file: a file or folder by the name it has, anything else as it is.
      struct stat followed {};
      if (::fstatat(placed.folder, name.c_str(), &followed, 0) != 0) return failed(errno);
      char resolved[PATH_MAX];
      if (!S_ISREG(followed.st_mode) && !S_ISDIR(followed.st_mode)) {
        take_facts(placed, followed);
        placed.magic = true;
        return placed;
      }
      if (::realpath(placed.path().c_str(), resolved) == nullptr) return failed(errno);
      current = resolved;
      at = PlacedPath();
      continue;
    }
    char target[4096];
    const ssize_t length = ::readlinkat(placed.folder, name.c_str(), target, sizeof target - 1);
    if (length < 0) return failed(errno);
    current.assign(target, static_cast<std::size_t>(length));
    at = std::move(placed);
  }
  return failed(ELOOP);
}

std::string opened_file_refusal(int fd, const PlacedPath& placed) {
  struct stat file {};
  if (::fstat(fd, &file) != 0) return error_text(errno);
  if (placed.exists && (file.st_dev != placed.device || file.st_ino != placed.inode)) {
    return tr("changed while it was opened");
  }
  struct stat folder {};
  folder.st_mode = placed.folder_mode;
  folder.st_uid = placed.folder_owner;
  return shared_place_refusal(facts(file, folder), ::geteuid());
}

}  // namespace drops::host::system
