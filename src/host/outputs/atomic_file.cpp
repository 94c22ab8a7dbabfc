#include "host/outputs/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

namespace drops::host {

namespace {

// The temporaries that are open, in fixed storage that a signal handler may read: a slot's
// path is complete before its flag is set, and the flag is cleared before it is reused.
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

void release_slot(int slot) {
  if (slot >= 0) open_temporaries[slot].used = 0;
}

std::string folder_of(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

std::string why(const std::string& path, int error_number) {
  return fmt::format("{}: {}", path, std::strerror(error_number));
}

// Makes the rename itself durable; a failure here loses nothing that was asked for.
void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool AtomicFile::open(const std::string& path, std::string& error) {
  abandon();
  const std::filesystem::path target(path);
  const std::string folder = folder_of(path);
  const std::string name = target.filename().string();
  if (name.empty()) {
    error = fmt::format("{}: not a file name", path);
    return false;
  }
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary =
        fmt::format("{}/.{}.{}-{}.tmp", folder, name, ::getpid(), counter.fetch_add(1));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error = why(path, errno);
      return false;
    }
    stream_ = ::fdopen(fd, "wb");
    if (!stream_) {
      error = why(path, errno);
      ::close(fd);
      ::unlink(temporary.c_str());
      return false;
    }
    path_ = path;
    temporary_ = temporary;
    slot_ = take_slot(temporary_);
    return true;
  }
  error = fmt::format("{}: no free temporary name", path);
  return false;
}

void AtomicFile::write(std::span<const std::uint8_t> bytes) {
  if (stream_ && !bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stream_);
}

void AtomicFile::write(std::string_view text) {
  if (stream_ && !text.empty()) std::fwrite(text.data(), 1, text.size(), stream_);
}

bool AtomicFile::commit(std::string& error) {
  if (!stream_) {
    error = fmt::format("{}: not open", path_);
    return false;
  }
  int failure = 0;
  errno = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) failure = errno ? errno : EIO;
  if (!failure && ::fsync(::fileno(stream_)) != 0) failure = errno;
  if (std::fclose(stream_) != 0 && !failure) failure = errno;
  stream_ = nullptr;
  if (!failure && ::rename(temporary_.c_str(), path_.c_str()) != 0) failure = errno;
  if (failure) {
    ::unlink(temporary_.c_str());
    release_slot(slot_);
    slot_ = -1;
    error = why(path_, failure);
    return false;
  }
  release_slot(slot_);
  slot_ = -1;
  sync_folder(folder_of(path_));
  return true;
}

void AtomicFile::abandon() {
  if (!stream_) return;
  std::fclose(stream_);
  stream_ = nullptr;
  ::unlink(temporary_.c_str());
  release_slot(slot_);
  slot_ = -1;
}

void AtomicFile::abandon_all_from_signal() noexcept {
  for (Slot& slot : open_temporaries) {
    if (slot.used) ::unlink(slot.path);
  }
}

bool check_output_path(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "an output path is empty";
    return false;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    error = fmt::format("{}: is a folder", path);
    return false;
  }
  const std::string folder = folder_of(path);
  if (::stat(folder.c_str(), &info) != 0) {
    error = fmt::format("{}: folder {}: {}", path, folder, std::strerror(errno));
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    error = fmt::format("{}: {} is not a folder", path, folder);
    return false;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    error = fmt::format("{}: folder {} is not writable", path, folder);
    return false;
  }
  return true;
}

}  // namespace drops::host
