// SPDX-License-Identifier: MIT
// Links and FIFOs in folders that everyone may write (such as /tmp): in a sticky folder that
// anyone may write, a symbolic link or a FIFO that belongs neither to the user nor to the
// folder's owner was put there by someone else, and the program never follows such a link
// nor opens such a FIFO, whether or not the kernel's own guards (fs.protected_symlinks,
// fs.protected_fifos) are on. A link the user made, or the folder's owner did, is followed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/system/language.h"

namespace drops::host::system {

// What lstat says of a file met on a path, and of the folder it is in.
struct PlacedFile {
  bool link = false;  // a symbolic link
  bool fifo = false;
  std::uint32_t owner = 0;
  bool folder_sticky = false;
  bool folder_world_writable = false;
  std::uint32_t folder_owner = 0;
};

// Why `user` may not follow or open `file` ("" when it may).
inline std::string shared_place_refusal(const PlacedFile& file, std::uint32_t user) {
  if (!file.link && !file.fifo) return {};
  if (!file.folder_sticky || !file.folder_world_writable) return {};
  if (file.owner == user || file.owner == file.folder_owner) return {};
  return file.link ? tr("is another user's symbolic link in a shared folder (sticky bit); it is "
                        "not followed")
                   : tr("is another user's FIFO in a shared folder (sticky bit); it is not opened");
}

#ifndef _WIN32
// A path's last name in its folder, found by following the links of that name one at a time
// under the rule above, with the folder held open so that what is then opened, made or
// renamed there (relative to `folder`) is in the folder that was checked. The last name is
// never a link.
struct PlacedPath {
  PlacedPath() = default;
  PlacedPath(PlacedPath&& other) noexcept;
  PlacedPath& operator=(PlacedPath&& other) noexcept;
  PlacedPath(const PlacedPath&) = delete;
  PlacedPath& operator=(const PlacedPath&) = delete;
  ~PlacedPath();

  int folder = -1;          // the folder, open with O_PATH
  std::string folder_path;  // its path as it was reached ("." for the current folder)
  std::string name;         // the last name in it
  bool exists = false;      // whether that name is there (then `mode`, `owner`, ...)
  std::uint32_t mode = 0;   // st_mode
  std::uint32_t owner = 0;
  std::uint64_t device = 0, inode = 0;
  std::uint64_t links = 0;  // st_nlink
  std::uint64_t size = 0;   // st_size
  std::uint32_t folder_mode = 0, folder_owner = 0;
  std::uint64_t folder_device = 0, folder_inode = 0;
  bool through_link = false;  // a link was followed to reach it
  // The last name is a link of /proc's (/dev/stdout, /proc/self/fd/N) to a FIFO, device or
  // socket: opened by following it, as only the kernel knows where it leads.
  bool magic = false;

  std::string path() const;  // folder_path/name
};

// Where `path` leads, or none with `reason` saying why ("is another user's symbolic link
// ...", "folder F: No such file or directory") and `error_number` the errno where there is
// one (0 for the rule's refusals): its folder cannot be opened, a link on the way is
// refused by the rule, a FIFO at its end is refused by it, or the links lead round in a
// loop. `show` gives a path as a message may name it.
std::optional<PlacedPath> place_path(const std::string& path,
                                     std::string (*show)(const std::string&), std::string& reason,
                                     int& error_number);

// The rule applied to a file opened at `placed` (by fstat of `fd`): "" or why it is refused.
std::string opened_file_refusal(int fd, const PlacedPath& placed);
#endif

}  // namespace drops::host::system
