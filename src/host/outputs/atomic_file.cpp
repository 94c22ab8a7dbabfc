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
#include <utility>

#include <fmt/format.h>

#include "host/outputs/output_messages.h"
#include "host/system/end_requests.h"
#include "host/system/language.h"
#include "host/system/shared_place.h"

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
void sync_folder(int folder) {
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A short name for a temporary, whatever the length of the target's name, that no one else
// can guess: 64 random bits. In a shared folder another user could otherwise take the
// names first (a file or a link under each) and make every output fail.
std::string temporary_name() {
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
    // No random source (a kernel far too old): the clock and a counter, still retried.
    static std::atomic<std::uint64_t> counter{0};
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    bits = static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^
           static_cast<std::uint64_t>(::getpid()) << 32 ^ counter.fetch_add(1);
  }
  return fmt::format(".drops-{:016x}.tmp", bits);
}

std::string in_folder(const std::string& folder, const std::string& name) {
  if (folder == ".") return name;
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// How many times a random name is tried before the folder is taken to refuse them all.
constexpr int kNameAttempts = 64;

// A file put in the place of an existing one keeps its permissions, and its owner and
// group where this user may give them (root always; anyone their own groups): replacing a
// private file must not make it readable to others. Where the group cannot be kept, its
// bits give no more than the others' do. Set-ID bits are not kept, as a write to the file
// by anyone but root would clear them too.
void keep_attributes(int fd, int folder, const std::string& name) {
  struct stat old {};
  struct stat now {};
  // Not through a link put in the file's place since the run began.
  if (::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode) ||
      ::fstat(fd, &now) != 0) {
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

struct Located {
  OutputTarget target;
  system::PlacedPath place;
};

// Where `path` leads: "-", a device or FIFO to stream to, or the regular (or new) file
// found by following its symbolic links under the shared folders' rule. Nothing, with
// `error`, when the path cannot be looked at or the rule refuses it.
std::optional<Located> locate(const std::string& path, std::string& error) {
  if (path == "-") return Located{{OutputKind::kStandardOutput, path, path}, {}};
  std::string reason;
  int error_number = 0;
  std::optional<system::PlacedPath> place =
      system::place_path(path, shown_output_path, reason, error_number);
  if (!place) {
    error = shown_output_path(path) + ": " + reason;
    return std::nullopt;
  }
  Located located{{OutputKind::kFile, place->path(), ""}, std::move(*place)};
  const system::PlacedPath& at = located.place;
  if (at.exists) {
    located.target.identity = fmt::format("{}:{}", at.device, at.inode);
    if (S_ISCHR(at.mode) || S_ISFIFO(at.mode)) located.target.kind = OutputKind::kStream;
  } else {
    located.target.identity =
        fmt::format("new:{}:{}/{}", at.folder_device, at.folder_inode, at.name);
  }
  return located;
}

// Whether the commit may put a new file in the place of the existing regular file `at`, as
// the rename at the end will: false with `error` saying why, so that a run that could not
// commit is refused before it starts.
bool replaceable(const std::string& path, const system::PlacedPath& at, std::string& error) {
  // A new file in its place would leave the other names with the old contents.
  if (at.links > 1) {
    error = tr_format(
        "{}: the file has {} names (hard links); a new file in its place would part it from "
        "the others, so it is not replaced (remove the other names, or write elsewhere)",
        shown_output_path(path), at.links);
    return false;
  }
  // In a folder with the sticky bit (such as /tmp) only the file's owner, the folder's
  // owner or root may replace a file, whatever its mode says.
  const uid_t user = ::geteuid();
  if ((at.folder_mode & S_ISVTX) && user != 0 && at.owner != user && at.folder_owner != user) {
    error = tr_format(
        "{}: the file belongs to another user in a shared folder (sticky bit), where only its "
        "owner may replace it",
        shown_output_path(path));
    return false;
  }
  // Files marked immutable or append-only (chattr +i, +a) cannot be replaced, even by root.
  const int fd = ::openat(at.folder, at.name.c_str(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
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

// Opens the FIFO or device at `at` for writing, never through a link (but for /proc's own)
// and only when what is opened is what was checked. A FIFO opens once something reads it,
// as it does for a shell's `>`; it is first held without opening it (O_PATH), so that a
// FIFO put there by someone else cannot keep the run waiting.
int open_for_streaming(const system::PlacedPath& at, std::string& refusal) {
  const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
  if (at.magic) return ::openat(at.folder, at.name.c_str(), flags);
  const int held = ::openat(at.folder, at.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (held < 0) return -1;
  refusal = system::opened_file_refusal(held, at);
  int fd = -1;
  if (refusal.empty()) {
    // The file held, reopened for writing; without /proc, by its name again and compared.
    fd = ::open(fmt::format("/proc/self/fd/{}", held).c_str(), flags);
    if (fd < 0 && errno == ENOENT) {
      fd = ::openat(at.folder, at.name.c_str(), flags | O_NOFOLLOW);
      if (fd >= 0) refusal = system::opened_file_refusal(fd, at);
    }
  }
  const int saved = errno;
  ::close(held);
  if (!refusal.empty() && fd >= 0) {
    ::close(fd);
    fd = -1;
  }
  errno = saved;
  return fd;
}

}  // namespace

std::optional<OutputTarget> resolve_output_path(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "an output path is empty";
    return std::nullopt;
  }
  std::optional<Located> located = locate(path, error);
  if (!located) return std::nullopt;
  if (located->target.kind == OutputKind::kStandardOutput) return located->target;
  const system::PlacedPath& at = located->place;
  const bool exists = at.exists;
  if (exists && S_ISDIR(at.mode)) {
    error = tr_format("{}: is a folder", shown_output_path(path));
    return std::nullopt;
  }
  if (exists && !S_ISREG(at.mode) && !S_ISCHR(at.mode) && !S_ISFIFO(at.mode)) {
    error = tr_format("{}: is not a file, a character device or a FIFO", shown_output_path(path));
    return std::nullopt;
  }
  if (exists && ::faccessat(at.folder, at.name.c_str(), W_OK, 0) != 0) {
    error = output_error(path, errno);
    return std::nullopt;
  }
  if (located->target.kind == OutputKind::kStream) return located->target;
  if (::faccessat(at.folder, ".", W_OK | X_OK, 0) != 0) {
    error = tr_format("{}: folder {} is not writable", shown_output_path(path),
                      shown_output_path(at.folder_path));
    return std::nullopt;
  }
  if (exists && !replaceable(path, at, error)) return std::nullopt;
  return located->target;
}

void AtomicFile::close_folder() {
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
}

bool AtomicFile::open(const std::string& path, std::string& error) {
  abandon();
  close_folder();
  unnamed_ = false;
  temporary_.clear();
  failure_ = 0;
  if (all_abandoned_.load()) {
    error = tr_format("{}: not written, as the run gave up its outputs", shown_output_path(path));
    return false;
  }
  std::optional<Located> located = locate(path, error);
  if (!located) return false;
  kind_ = located->target.kind;
  path_ = path;
  target_ = located->target.path;
  if (kind_ == OutputKind::kStandardOutput) return open_stream(located->target, error);
  system::PlacedPath& at = located->place;
  if (kind_ == OutputKind::kStream) {
    std::string refusal;
    const int fd = open_for_streaming(at, refusal);
    if (fd < 0) {
      error =
          refusal.empty() ? output_error(path, errno) : shown_output_path(path) + ": " + refusal;
      return false;
    }
    stream_ = stream_on(fd, path_, error);
    if (!stream_) return false;
    temporary_ = proc_path(fd);
    return true;
  }
  if (at.name == "." || at.name == "..") {
    error = tr_format("{}: not a file name", shown_output_path(path));
    return false;
  }
  folder_ = std::exchange(at.folder, -1);
  name_ = at.name;
  const bool opened =
      open_unnamed(at.folder_path, error) || (error.empty() && open_named(at.folder_path, error));
  if (!opened) close_folder();
  return opened;
}

bool AtomicFile::open_unnamed(const std::string&, std::string& error) {
  error.clear();
  // The temporary gets its name through /proc at commit; without /proc it needs one now.
  if (::access("/proc/self/fd", X_OK) != 0) return false;
  const int fd = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    // File systems (and kernels) without unnamed files say so in one of these ways.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      error = output_error(path_, errno);
    return false;
  }
  stream_ = stream_on(fd, path_, error);
  if (!stream_) return false;
  buffer_file();
  unnamed_ = true;
  temporary_ = proc_path(fd);
  return true;
}

bool AtomicFile::open_named(const std::string& folder, std::string& error) {
  // A named temporary goes on every way the process can end but SIGKILL.
  system::install_last_words(&AtomicFile::abandon_all_from_signal);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = temporary_name();
    const std::string temporary = in_folder(folder, name);
    // The slot is taken first, so that a signal at any time after the file exists finds it.
    slot_ = take_slot(temporary);
    const int fd =
        ::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      const int failure = errno;
      release_slot(slot_);
      if (failure == EEXIST) continue;
      error = output_error(path_, failure);
      return false;
    }
    stream_ = stream_on(fd, path_, error);
    if (!stream_) {
      ::unlinkat(folder_, name.c_str(), 0);
      release_slot(slot_);
      return false;
    }
    buffer_file();
    unnamed_ = false;
    temporary_ = temporary;
    temporary_name_ = name;
    return true;
  }
  error = tr_format("{}: no free temporary name", shown_output_path(path_));
  return false;
}

bool AtomicFile::open_stream(const OutputTarget&, std::string& error) {
  const int fd = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) {
    error = output_error(path_, errno);
    return false;
  }
  stream_ = stream_on(fd, path_, error);
  if (!stream_) return false;
  temporary_ = proc_path(fd);
  return true;
}

// Gives the synced temporary the target's name, by a rename in the folder held open: a
// link put at the name meanwhile is replaced, never followed. An unnamed one is first
// linked under a short hidden name (a link cannot replace a file), then renamed.
bool AtomicFile::put_in_place(int& failure) {
  if (!unnamed_) {
    if (::renameat(folder_, temporary_name_.c_str(), folder_, name_.c_str()) != 0) failure = errno;
    if (failure) ::unlinkat(folder_, temporary_name_.c_str(), 0);
    release_slot(slot_);
    return failure == 0;
  }
  const std::string own = fmt::format("/proc/self/fd/{}", ::fileno(stream_));
  // The folder's path as target_ names it, for the signal path's table.
  const std::string folder = target_.size() > name_.size()
                                 ? target_.substr(0, target_.size() - name_.size() - 1)
                                 : std::string(".");
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = temporary_name();
    slot_ = take_slot(in_folder(folder, name));
    if (::linkat(AT_FDCWD, own.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      failure = errno;
      release_slot(slot_);
      if (failure == EEXIST) continue;
      return false;
    }
    if (::renameat(folder_, name.c_str(), folder_, name_.c_str()) != 0) {
      failure = errno;
      ::unlinkat(folder_, name.c_str(), 0);
    }
    release_slot(slot_);
    return failure == 0;
  }
  return false;
}

void AtomicFile::buffer_file() {
  constexpr std::size_t kBuffer = 256u << 10;
  buffer_ = std::make_unique_for_overwrite<char[]>(kBuffer);
  std::setvbuf(stream_, buffer_.get(), _IOFBF, kBuffer);
}

void AtomicFile::start_writeback() {
  if (kind_ != OutputKind::kFile || std::fflush(stream_) != 0) return;  // a failure shows at commit
  ::sync_file_range(::fileno(stream_), 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool AtomicFile::commit(std::string& error) {
  const std::optional<int> flushed = flush_for_commit(error);
  if (!flushed) return false;
  int failure = *flushed;
  if (kind_ == OutputKind::kFile) {
    if (!failure) keep_attributes(::fileno(stream_), folder_, name_);
    if (!failure && ::fsync(::fileno(stream_)) != 0) failure = errno;
    if (!failure) put_in_place(failure);
    if (failure && !unnamed_) {
      ::unlinkat(folder_, temporary_name_.c_str(), 0);
      release_slot(slot_);
    }
  }
  if (std::fclose(stream_) != 0 && !failure) failure = errno;
  stream_ = nullptr;
  if (!failure && kind_ == OutputKind::kFile) sync_folder(folder_);
  close_folder();
  if (failure) {
    error = output_error(path_, failure);
    return false;
  }
  ++committed_;
  return true;
}

void AtomicFile::abandon() {
  if (!stream_) return;
  std::fclose(stream_);
  stream_ = nullptr;
  if (kind_ == OutputKind::kFile && !unnamed_) ::unlinkat(folder_, temporary_name_.c_str(), 0);
  release_slot(slot_);
  close_folder();
}

void AtomicFile::abandon_all_from_signal() noexcept {
  for (Slot& slot : open_temporaries) {
    if (slot.used) ::unlink(slot.path);
  }
}

}  // namespace drops::host
