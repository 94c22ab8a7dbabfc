// Output files written whole or not at all: the bytes go to a temporary in the target's
// folder, which is synced and renamed onto the target only when the writer commits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace drops::host {

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile() { abandon(); }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary beside `path`. False with `error` on failure.
  bool open(const std::string& path, std::string& error);
  bool is_open() const { return stream_ != nullptr; }
  const std::string& path() const { return path_; }
  const std::string& temporary_path() const { return temporary_; }

  // The temporary's stream, for writers that want one (libpng); errors on it are noticed
  // at commit.
  std::FILE* stream() const { return stream_; }
  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view text);

  // Flushes and syncs the temporary and renames it onto the target. False with `error`
  // on failure, and then nothing of this file is left.
  bool commit(std::string& error);
  // Closes and removes the temporary; the target is untouched.
  void abandon();

  // For a signal handler: removes the temporary of every file still open. Uses nothing
  // but unlink(), so it is async-signal-safe; the files' owners are not told.
  static void abandon_all_from_signal() noexcept;

 private:
  std::string path_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
  int slot_ = -1;  // in the table of open temporaries that the signal path reads
};

// Whether an output file can be made at `path`: its folder exists and is writable, and
// the path is not a folder. False with `error` saying why.
bool check_output_path(const std::string& path, std::string& error);

}  // namespace drops::host
