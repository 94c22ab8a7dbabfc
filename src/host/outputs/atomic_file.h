// SPDX-License-Identifier: MIT
// Output files written whole or not at all. A regular file (or a new one) is written to an
// unnamed temporary in the target's folder (O_TMPFILE; a hidden named one where the file
// system has no unnamed files), which is synced and given the target's name only when the
// writer commits. Every name a temporary takes is random and retried on a clash, so that
// no one sharing the folder can take it first. A file replaced keeps its permissions, and
// its owner and group where the user may give them; new files get the umask's. A symbolic
// link is followed and its target written so; the link stays. A character device, a FIFO
// or "-" (standard output) is written as a stream, never replaced. Anything else (a folder,
// a socket, a block device) is refused, and so is another user's link or FIFO in a shared
// sticky folder (host/system/shared_place.h). The folder is held open from the check to
// the commit, and the last name is never followed, so that a link planted in the meantime
// is replaced, not written through.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace drops::host {

// How an output path is written.
enum class OutputKind : std::uint8_t {
  kFile,            // a regular file or a new one: whole or not at all
  kStream,          // a character device or a FIFO: the bytes as they come
  kStandardOutput,  // "-": the process's standard output, as a stream
};

struct OutputTarget {
  OutputKind kind = OutputKind::kFile;
  std::string path;      // what is written: the path with its symbolic links followed
  std::string identity;  // the same for two paths that name one file (or one device)
};

// What `path` names as an output, before anything is written: nothing, with `error`
// saying why, when it is empty, a folder or another kind of file, when its folder is
// missing or not writable, when the target exists and may not be written (as a shell's
// `>` would refuse it), or when the commit could not put a new file in its place: a file
// with more than one name (hard links, which a new file would part), another user's file
// in a sticky folder, an immutable or append-only file.
std::optional<OutputTarget> resolve_output_path(const std::string& path, std::string& error);

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile() { abandon(); }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Starts the file for `path` (a temporary, or the stream opened). False with `error`
  // on failure.
  bool open(const std::string& path, std::string& error);
  bool is_open() const { return stream_ != nullptr; }
  const std::string& path() const { return path_; }
  // A name by which other programs may open the temporary while it is being written
  // (/proc/PID/fd/N for an unnamed one).
  const std::string& temporary_path() const { return temporary_; }
  // Whether the bytes go straight to a device, a FIFO or standard output: they cannot be
  // taken back, and the stream may not seek.
  bool streams() const { return kind_ != OutputKind::kFile; }

  // The temporary's stream, for writers that want one (libpng); errors on it are noticed
  // at commit.
  std::FILE* stream() const { return stream_; }
  // False when the bytes could not all be written; the first failure's errno is kept and
  // reported at commit.
  bool write(std::span<const std::uint8_t> bytes);
  bool write(std::string_view text);
  // For writers that use stream(): the errno of a write that failed there.
  void note_failure(int error_number);
  // The errno of the first write that failed; 0 when none has.
  int failure() const { return failure_; }

  // Flushes and syncs the temporary and puts it in place under the target's name (a
  // stream is flushed). False with `error` on failure, and then nothing of this file is
  // left.
  bool commit(std::string& error);
  // The end of a writer that noted its first `failure` (empty: none): commits the file, or
  // abandons it and says "PATH: failure" in `error` (the errno of a failed write in place
  // of `failure`, when there was one).
  bool commit_unless(const std::string& failure, std::string& error);
  // Closes and removes the temporary; the target is untouched (a stream keeps what it
  // was sent).
  void abandon();

  // After an internal error: no file opens or commits from now on, and every named
  // temporary is removed at once (each is closed when its owner goes). Unnamed ones go
  // when closed.
  static void abandon_all() noexcept;
  // How many files this process has committed: those stay whatever happens after.
  static int committed() noexcept { return committed_.load(); }
  // For a signal handler: removes the named temporary of every file still open (unnamed
  // ones go with the process). Uses nothing but unlink(), so it is async-signal-safe; the
  // files' owners are not told.
  static void abandon_all_from_signal() noexcept;

 private:
  bool open_unnamed(const std::string& folder, std::string& error);
  bool open_named(const std::string& folder, std::string& error);
  bool open_stream(const OutputTarget& target, std::string& error);
  void close_folder();
  bool put_in_place(int& failure);
  // Before a commit: none, with `error` saying why, for one that cannot be (not open, every
  // output given up); else the stream flushed, and the first failure of its writes (0 for
  // none).
  std::optional<int> flush_for_commit(std::string& error);
  // Hands the pages written so far to the disk without waiting (a large file's), so that
  // the sync at the commit waits for the last stretch only; nothing where there is no such
  // call.
  void start_writeback();
  // Gives a file's stream a large buffer of its own: fewer, larger writes than the
  // system's default of one page.
  void buffer_file();

  // Set once the process gives up every output (an internal error): no file commits after.
  static std::atomic<bool> all_abandoned_;
  static std::atomic<int> committed_;

  OutputKind kind_ = OutputKind::kFile;
  std::string path_;            // as given
  std::string target_;          // the file written: the path with its links followed
  std::string temporary_;       // see temporary_path()
  bool unnamed_ = false;        // the temporary is an O_TMPFILE with no name yet
  int folder_ = -1;             // the target's folder (POSIX), held open to the commit
  std::string name_;            // the target's name in it
  std::string temporary_name_;  // a named temporary's name in it
  std::FILE* stream_ = nullptr;
  int failure_ = 0;                 // see failure()
  int slot_ = -1;                   // in the table of named temporaries that the signal path reads
  std::unique_ptr<char[]> buffer_;  // the stream's, for a file (buffer_file())
  std::uint64_t written_ = 0;       // bytes given to write()
  std::uint64_t written_back_at_ = 0;  // written_ at the last start_writeback()
};

// Whether an output can be written at `path` (see resolve_output_path). False with
// `error` saying why.
bool check_output_path(const std::string& path, std::string& error);

}  // namespace drops::host
