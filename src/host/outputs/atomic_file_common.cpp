// SPDX-License-Identifier: MIT
// What the output files do the same on every system: their writes and the first failure,
// the commit that a failure noted before turns into an abandon, and the process giving
// up every output. Each system's side opens, commits and abandons.
#include "host/outputs/atomic_file.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "host/outputs/output_messages.h"
#include "host/system/language.h"

namespace drops::host {

std::atomic<bool> AtomicFile::all_abandoned_{false};
std::atomic<int> AtomicFile::committed_{0};

namespace {

// How many bytes a file takes between two starts of its writeback.
constexpr std::uint64_t kWritebackStep = 8u << 20;

}  // namespace

bool check_output_path(const std::string& path, std::string& error) {
  return resolve_output_path(path, error).has_value();
}

bool AtomicFile::write(std::span<const std::uint8_t> bytes) {
  return write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool AtomicFile::write(std::string_view text) {
  if (!stream_) return false;
  if (text.empty()) return true;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stream_) == text.size()) {
    written_ += text.size();
    if (written_ - written_back_at_ >= kWritebackStep) {
      written_back_at_ = written_;
      start_writeback();
    }
    return true;
  }
  note_failure(errno ? errno : EIO);
  return false;
}

void AtomicFile::note_failure(int error_number) {
  if (failure_ == 0) failure_ = error_number;
}

bool AtomicFile::commit_unless(const std::string& failure, std::string& error) {
  if (failure.empty()) return commit(error);
  // A write that failed is the cause of what the writer noted after it.
  error = shown_output_path(path_) + ": " + (failure_ ? error_text(failure_) : failure);
  abandon();
  return false;
}

std::optional<int> AtomicFile::flush_for_commit(std::string& error) {
  if (!stream_) {
    error = tr_format("{}: not open", shown_output_path(path_));
    return std::nullopt;
  }
  if (all_abandoned_.load()) {
    abandon();
    error = tr_format("{}: not written, as the run gave up its outputs", shown_output_path(path_));
    return std::nullopt;
  }
  // The first write that failed says why, rather than whatever errno holds by now.
  int failure = failure_;
  errno = 0;
  if ((std::fflush(stream_) != 0 || std::ferror(stream_)) && !failure) {
    failure = errno ? errno : EIO;
  }
  return failure;
}

void AtomicFile::abandon_all() noexcept {
  all_abandoned_.store(true);
  abandon_all_from_signal();
}

}  // namespace drops::host
