/*
 * Runs an external program as a child process, feeds it bytes over a pipe, and looks programs up
 * along a PATH-style list. A run goes from start() through write_input() to finish(), which closes
 * the pipe so the child sees the end of its input, reaps it, and turns a bad exit into an error
 * text taken from its captured standard error. A positive pid_ stands for a child not yet reaped
 * and a non-negative input_ for an open pipe end; the destructor goes by both when a run was left
 * unfinished.
 */
#include "host/video_ffmpeg.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

extern char** environ;

namespace drops::host {

namespace {

// A pipe this large holds a whole frame, so a frame is one write and one read.
constexpr int kPipeBytes = 1 << 20;
// The end of ffmpeg's messages that is said when it fails.
constexpr long kMostMessageBytes = 2000;

// The regular-file test is needed because folders usually carry the execute bit too and would pass
// access() alone.
bool executable_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The child writes through a duplicate of this descriptor, and duplicates share one file offset,
// so ftell() gives the end of what the child wrote. finish() calls this after its wait, when
// nothing more can be added by ffmpeg itself.
std::string last_messages(std::FILE* messages) {
  if (!messages) return {};
  std::fflush(messages);
  const long size = std::ftell(messages);
  if (size <= 0) return {};
  // With 5000 bytes written, reading starts at 3000 and gives the last 2000; with 300 it starts at
  // 0.
  const long from = size > kMostMessageBytes ? size - kMostMessageBytes : 0;
  std::fseek(messages, from, SEEK_SET);
  std::string text(static_cast<std::size_t>(size - from), '\0');
  text.resize(std::fread(text.data(), 1, text.size(), messages));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

// Walks the list one colon at a time. For "/usr/bin::/opt" the colons are at 8 and 9, so the
// folders tried are "/usr/bin", "." and "/opt". The entry without a colon after it is the last.
std::string find_program_on_path(std::string_view name, std::string_view path_list) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t colon = path_list.find(':', from);
    std::string folder(
        path_list.substr(from, colon == std::string_view::npos ? colon : colon - from));
    if (folder.empty()) folder = ".";  // an empty entry is the current folder
    const std::string candidate = folder + "/" + std::string(name);
    if (executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return {};
    from = colon + 1;
  }
}

FfmpegProcess::~FfmpegProcess() {
  close_input();
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    // Reaps the killed child, which would otherwise stay a zombie; a signal arriving meanwhile
    // only restarts the wait.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (messages_) std::fclose(messages_);
}

bool FfmpegProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                          bool input_pipe, std::string& error) {
  if (messages_) std::fclose(messages_);
  messages_ = std::tmpfile();
  if (!messages_) {
    error = fmt::format("ffmpeg: no temporary file for its messages: {}", std::strerror(errno));
    return false;
  }
  ::fcntl(::fileno(messages_), F_SETFD, FD_CLOEXEC);
  int pipe_ends[2] = {-1, -1};
  if (input_pipe) {
    // Close-on-exec keeps the write end out of the child. If ffmpeg held a copy of it, closing
    // ours would never give it an end of input.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
      error = fmt::format("ffmpeg: no pipe: {}", std::strerror(errno));
      return false;
    }
    ::fcntl(pipe_ends[1], F_SETPIPE_SZ, kPipeBytes);  // a smaller pipe only costs speed
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input_pipe) {
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ::fileno(messages_), 2);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  // Ignored signals stay ignored across an exec and the signal mask is inherited, so both are
  // reset for the child whatever this process has set.
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    sigaddset(&defaults, signal_number);
  }
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `words`, so that list must be complete before the first
  // is taken and must outlive the spawn call.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int result =
      ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // Only the child may hold the read end: were ours open too, a write after ffmpeg's death could
  // fill the pipe and block instead of failing.
  if (input_pipe) ::close(pipe_ends[0]);
  if (result != 0) {
    pid_ = -1;
    if (input_pipe) ::close(pipe_ends[1]);
    error = fmt::format("{}: cannot be started: {}", program, std::strerror(result));
    return false;
  }
  input_ = input_pipe ? pipe_ends[1] : -1;
  broken_ = false;
  return true;
}

// A pipe may accept part of the bytes, so the loop goes on from `written`. When the pipe is full
// the write blocks until ffmpeg reads, which holds the caller to the encoder's pace.
bool FfmpegProcess::write_input(std::span<const std::uint8_t> bytes) {
  if (input_ < 0 || broken_) return false;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(input_, bytes.data() + written, bytes.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
    } else if (count < 0 && errno == EINTR) {
      continue;  // an end signal only ends the run at the next refresh
    } else {
      broken_ = true;  // it went away (EPIPE): finish() says why
      return false;
    }
  }
  return true;
}

// Resetting input_ makes a second call harmless, such as the destructor's after finish().
void FfmpegProcess::close_input() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

bool FfmpegProcess::finish(std::string& error) {
  // Must precede the wait: ffmpeg reads until its input ends, so with the pipe open both sides
  // would wait for each other.
  close_input();
  if (pid_ <= 0) {
    error = "ffmpeg: not running";
    return false;
  }
  int status = 0;
  pid_t waited = 0;
  do {
    waited = ::waitpid(pid_, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // The pid is given up once waited for, so the destructor cannot signal a later process that got
  // the same number.
  pid_ = -1;
  if (waited < 0) {
    error = fmt::format("ffmpeg: {}", std::strerror(errno));
    return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  const std::string how =
      WIFEXITED(status) ? fmt::format("exit status {}", WEXITSTATUS(status))
                        : fmt::format("signal {}", WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  const std::string messages = last_messages(messages_);
  error = fmt::format("ffmpeg failed ({}){}{}", how, messages.empty() ? "" : ": ", messages);
  return false;
}

}  // namespace drops::host
