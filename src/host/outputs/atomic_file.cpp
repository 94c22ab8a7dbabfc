// SPDX-License-Identifier: MIT
#include "host/outputs/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "host/outputs/output_messages.h"
#include "host/system/language.h"

namespace drops::host {

namespace {

// The named temporaries that exist, in fixed storage that a signal handler may read: a
// slot's path is complete before its flag is set, and the flag is cleared before it is
// reused.
constexpr int kSlots = 32;
constexpr std::size_t kSlotPathBytes = 4096;
struct Slot {
  volatile std::sig_atomic_t used = 0;
  char path[kSlotPathBytes] = {};
};
std::array<Slot, kSlots> open_temporaries;

int take_slot(const std::string& path) {
  if (path.size() >= kSlotPathBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    Slot& slot = open_temporaries[i];
    if (slot.used) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.used = 1;
    return i;
  }
  return -1;
}

void release_slot(int& slot) {
  if (slot >= 0) open_temporaries[slot].used = 0;
  slot = -1;
}

std::string folder_of(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// A write stream on `fd`, which it then owns; none, with `error` and `fd` closed, when
// the stream cannot be made.
std::FILE* stream_on(int fd, const std::string& path, std::string& error) {
  std::FILE* stream = ::fdopen(fd, "wb");
  if (!stream) {
    error = output_error(path, errno);
    ::close(fd);
  }
  return stream;
}

// The name an open file has in /proc while this process holds `fd`.
std::string proc_path(int fd) {
  return fmt::format("/proc/{}/fd/{}", ::getpid(), fd);
}

// Makes the rename itself durable; a failure here loses nothing that was asked for.
void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A short name for a temporary in `folder`, whatever the length of the target's name, that
// no one else can guess: 64 random bits. In a shared folder another user could otherwise
// take the names first (a file or a link under each) and make every output fail.
std::string temporary_name(const std::string& folder) {
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
    // No random source (a kernel far too old): the clock and a counter, still retried.
    static std::atomic<std::uint64_t> counter{0};
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    bits = static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^
           static_cast<std::uint64_t>(::getpid()) << 32 ^ counter.fetch_add(1);
  }
  return fmt::format("{}/.drops-{:016x}.tmp", folder, bits);
}

// How many times a random name is tried before the folder is taken to refuse them all.
constexpr int kNameAttempts = 64;

// A file put in the place of an existing one keeps its permissions, and its owner and
// group where this user may give them (root always; anyone their own groups): replacing a
// private file must not make it readable to others. Where the group cannot be kept, its
// bits give no more than the others' do. Set-ID bits are not kept, as a write to the file
// by anyone but root would clear them too.
void keep_attributes(int fd, const std::string& target) {
  struct stat old {};
  struct stat now {};
  // Not through a link put in the file's place since the run began.
  if (::lstat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode) || ::fstat(fd, &now) != 0) {
    return;
  }
  bool group_kept = old.st_gid == now.st_gid;
  if (old.st_uid != now.st_uid || !group_kept) {
    if (::fchown(fd, old.st_uid, old.st_gid) == 0 ||
        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) {
      group_kept = true;
    }
  }
  mode_t mode = old.st_mode & 0777;
  if (!group_kept) mode &= ~(S_IRWXG & ~((mode & S_IRWXO) << 3));
  ::fchmod(fd, mode);
}

std::string identity_of(const struct stat& info) {
  return fmt::format("{}:{}", info.st_dev, info.st_ino);
}

// Where `path` leads: "-", a device or FIFO to stream to, or the regular (or new) file
// found by following its symbolic links. Nothing, with `error`, when the path cannot be
// looked at.
std::optional<OutputTarget> locate(const std::string& path, std::string& error) {
  if (path == "-") return OutputTarget{OutputKind::kStandardOutput, path, path};
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
      return OutputTarget{OutputKind::kStream, path, identity_of(info)};
    }
    // realpath() also sees through /proc's links to open files.
    char resolved[PATH_MAX];
    const bool file = S_ISREG(info.st_mode) && ::realpath(path.c_str(), resolved) != nullptr;
    return OutputTarget{OutputKind::kFile, file ? std::string(resolved) : path, identity_of(info)};
  }
  if (errno != ENOENT && errno != ENOTDIR) {
    error = output_error(path, errno);
    return std::nullopt;
  }
  // A new file, maybe at the end of a dangling link: the name the last link gives.
  std::filesystem::path at(path);
  for (int hops = 0; hops < 40; ++hops) {
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    std::error_code failed;
    const std::filesystem::path next = std::filesystem::read_symlink(at, failed);
    if (failed) break;
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  std::error_code failed;
  const std::filesystem::path whole =
      std::filesystem::weakly_canonical(std::filesystem::absolute(at, failed), failed);
  return OutputTarget{OutputKind::kFile, at.string(),
                      "new:" + (failed ? at.lexically_normal().string() : whole.string())};
}

// Whether the commit may put a new file in the place of the existing regular `file` at
// `path` in the folder `place`, as the rename at the end will: false with `error` saying
// why, so that a run that could not commit is refused before it starts.
bool replaceable(const std::string& path, const struct stat& file, const struct stat& place,
                 std::string& error) {
  // A new file in its place would leave the other names with the old contents.
  if (file.st_nlink > 1) {
    error = tr_format(
        "{}: the file has {} names (hard links); a new file in its place would part it from "
        "the others, so it is not replaced (remove the other names, or write elsewhere)",
        shown_output_path(path), file.st_nlink);
    return false;
  }
  // In a folder with the sticky bit (such as /tmp) only the file's owner, the folder's
  // owner or root may replace a file, whatever its mode says.
  const uid_t user = ::geteuid();
  if ((place.st_mode & S_ISVTX) && user != 0 && file.st_uid != user && place.st_uid != user) {
    error = tr_format(
        "{}: the file belongs to another user in a shared folder (sticky bit), where only its "
        "owner may replace it",
        shown_output_path(path));
    return false;
  }
  // Files marked immutable or append-only (chattr +i, +a) cannot be replaced, even by root.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    int flags = 0;
    const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    if (known && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL))) {
      error = tr_format("{}: the file is immutable or append-only, so it cannot be replaced",
                        shown_output_path(path));
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<OutputTarget> resolve_output_path(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "an output path is empty";
    return std::nullopt;
  }
  std::optional<OutputTarget> target = locate(path, error);
  if (!target || target->kind == OutputKind::kStandardOutput) return target;
  struct stat file {};
  const bool exists = ::stat(path.c_str(), &file) == 0;
  if (exists && S_ISDIR(file.st_mode)) {
    error = tr_format("{}: is a folder", shown_output_path(path));
    return std::nullopt;
  }
  if (exists && !S_ISREG(file.st_mode) && !S_ISCHR(file.st_mode) && !S_ISFIFO(file.st_mode)) {
    error = tr_format("{}: is not a file, a character device or a FIFO", shown_output_path(path));
    return std::nullopt;
  }
  if (exists && ::access(path.c_str(), W_OK) != 0) {
    error = output_error(path, errno);
    return std::nullopt;
  }
  if (target->kind == OutputKind::kStream) return target;
  const std::string folder = folder_of(target->path);
  struct stat place {};
  if (::stat(folder.c_str(), &place) != 0) {
    error = tr_format("{}: folder {}: {}", shown_output_path(path), shown_output_path(folder),
                      error_text(errno));
    return std::nullopt;
  }
  if (!S_ISDIR(place.st_mode)) {
    error = tr_format("{}: {} is not a folder", shown_output_path(path), shown_output_path(folder));
    return std::nullopt;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    error = tr_format("{}: folder {} is not writable", shown_output_path(path),
                      shown_output_path(folder));
    return std::nullopt;
  }
  if (exists && !replaceable(path, file, place, error)) return std::nullopt;
  return target;
}

bool AtomicFile::open(const std::string& path, std::string& error) {
  abandon();
  unnamed_ = false;
  temporary_.clear();
  failure_ = 0;
  if (all_abandoned_.load()) {
    error = tr_format("{}: not written, as the run gave up its outputs", shown_output_path(path));
    return false;
  }
  const std::optional<OutputTarget> target = locate(path, error);
  if (!target) return false;
  kind_ = target->kind;
  path_ = path;
  target_ = target->path;
  if (kind_ != OutputKind::kFile) return open_stream(*target, error);
  if (std::filesystem::path(target_).filename().empty()) {
    error = tr_format("{}: not a file name", shown_output_path(path));
    return false;
  }
  const std::string folder = folder_of(target_);
  return open_unnamed(folder, error) || (error.empty() && open_named(folder, error));
}

bool AtomicFile::open_unnamed(const std::string& folder, std::string& error) {
  error.clear();
  // The temporary gets its name through /proc at commit; without /proc it needs one now.
  if (::access("/proc/self/fd", X_OK) != 0) return false;
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    // File systems (and kernels) without unnamed files say so in one of these ways.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      error = output_error(path_, errno);
    return false;
  }
  stream_ = stream_on(fd, path_, error);
  if (!stream_) return false;
  unnamed_ = true;
  temporary_ = proc_path(fd);
  return true;
}

bool AtomicFile::open_named(const std::string& folder, std::string& error) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string temporary = temporary_name(folder);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error = output_error(path_, errno);
      return false;
    }
    stream_ = stream_on(fd, path_, error);
    if (!stream_) {
      ::unlink(temporary.c_str());
      return false;
    }
    unnamed_ = false;
    temporary_ = temporary;
    slot_ = take_slot(temporary_);
    return true;
  }
  error = tr_format("{}: no free temporary name", shown_output_path(path_));
  return false;
}

bool AtomicFile::open_stream(const OutputTarget& target, std::string& error) {
  // A FIFO opens once something reads it, as it does for a shell's `>`.
  const int fd = target.kind == OutputKind::kStandardOutput
                     ? ::fcntl(1, F_DUPFD_CLOEXEC, 3)
                     : ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = output_error(path_, errno);
    return false;
  }
  stream_ = stream_on(fd, path_, error);
  if (!stream_) return false;
  temporary_ = proc_path(fd);
  return true;
}

// Gives the synced temporary the target's name. An unnamed one is first linked under a
// short hidden name (a link cannot replace a file), then renamed onto the target.
bool AtomicFile::put_in_place(int& failure) {
  const std::string folder = folder_of(target_);
  if (!unnamed_) {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) failure = errno;
    if (failure) ::unlink(temporary_.c_str());
    release_slot(slot_);
    return failure == 0;
  }
  const std::string own = fmt::format("/proc/self/fd/{}", ::fileno(stream_));
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = temporary_name(folder);
    slot_ = take_slot(name);
    if (::linkat(AT_FDCWD, own.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      failure = errno;
      release_slot(slot_);
      if (failure == EEXIST) continue;
      return false;
    }
    if (::rename(name.c_str(), target_.c_str()) != 0) {
      failure = errno;
      ::unlink(name.c_str());
    }
    release_slot(slot_);
    return failure == 0;
  }
  return false;
}

bool AtomicFile::commit(std::string& error) {
  const std::optional<int> flushed = flush_for_commit(error);
  if (!flushed) return false;
  int failure = *flushed;
  if (kind_ == OutputKind::kFile) {
    if (!failure) keep_attributes(::fileno(stream_), target_);
    if (!failure && ::fsync(::fileno(stream_)) != 0) failure = errno;
    if (!failure) put_in_place(failure);
    if (failure && !unnamed_) {
      ::unlink(temporary_.c_str());
      release_slot(slot_);
    }
  }
  if (std::fclose(stream_) != 0 && !failure) failure = errno;
  stream_ = nullptr;
  if (failure) {
    error = output_error(path_, failure);
    return false;
  }
  if (kind_ == OutputKind::kFile) sync_folder(folder_of(target_));
  return true;
}

void AtomicFile::abandon() {
  if (!stream_) return;
  std::fclose(stream_);
  stream_ = nullptr;
  if (kind_ == OutputKind::kFile && !unnamed_) ::unlink(temporary_.c_str());
  release_slot(slot_);
}

void AtomicFile::abandon_all_from_signal() noexcept {
  for (Slot& slot : open_temporaries) {
    if (slot.used) ::unlink(slot.path);
  }
}

}  // namespace drops::host
